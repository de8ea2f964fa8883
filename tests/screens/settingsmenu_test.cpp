// Settings menu: layout and colours, the per-line rules, closing and saving, SELECT, the chooser.
#include "framecapture.h"
#include "folderchooser.h"
#include "settingsmenu.h"
#include "sdltools.h"
#include "sdlttf.h"
#include "testsupport.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

class ConfigDialog : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string font = fontPath();  // taken before the chdir: it starts from the build folder
        here = std::make_unique<ScopedChdir>(dir.path());
        ASSERT_EQ(symlink(font.c_str(), "Vera.ttf"), 0);
        sdlClearEvents();
        clearFrames();
    }
    void TearDown() override { sdlClearEvents(); }

    Config sample() const
    {
        Config c;
        setConfigDefaults(&c);
        c.path = dir.path();
        c.fadePluginNames = {"None", "Randon", "crossfade"};
        return c;
    }

    std::string savedFile() const
    {
        std::ifstream in(dir.path() + "/dova.cfg");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    TempDir dir;
    std::unique_ptr<ScopedChdir> here;
};

void push(std::vector<SDL_Event> events)
{
    for (SDL_Event& e : events)
        SDL_PushEvent(&e);
}

std::vector<SDL_Event> repeat(SDL_Event e, int times)
{
    return std::vector<SDL_Event>(static_cast<size_t>(times), e);
}

std::vector<SDL_Event> operator+(std::vector<SDL_Event> a, const std::vector<SDL_Event>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int lineHeight()
{
    SDLTTF font(fontPath(), 12);
    return font.getTextHeight();
}

Frame menuFrame(const std::vector<std::string>& lines, int selected)
{
    const int h = lineHeight();
    std::vector<TextLine> text = {{"dova configuration", 0, 0, 0, 255, 255}};
    for (int i = 0; i < static_cast<int>(lines.size()); ++i) {
        const Uint8 blue = i == selected ? 0 : 255;
        text.push_back({lines[i], 10, 2 * h * (i + 1), 255, 255, blue});
    }
    return referenceFrame(text);
}

const SDL_Event kDown = keyDown(SDLK_DOWN), kUp = keyDown(SDLK_UP);
const SDL_Event kLeft = keyDown(SDLK_LEFT), kRight = keyDown(SDLK_RIGHT);
const SDL_Event kReturn = keyDown(SDLK_RETURN);

}  // namespace

TEST_F(ConfigDialog, DrawsTitleAndLinesWithTheSelectionInYellowAndLeavesBlack)
{
    push({kDown});
    EventScript closing(repeat(kReturn, 3), 100);
    configDialog(sample());
    const std::vector<std::string> lines = {
        "SELECT PATH", "DELAY: 5s", "ORIENTATION: Horizontal", "DISPLAY ORDER: Random",
        "SHOW FILENAME: No", "FADE PLUGINS: None", "FADE TIME: 3s"};
    const std::vector<Frame> frames = distinctFrames();
    ASSERT_EQ(frames.size(), 3u) << capturedFrames().size();
    EXPECT_TRUE(frames[0] == menuFrame(lines, 0));
    EXPECT_TRUE(frames[1] == menuFrame(lines, 1));
    EXPECT_TRUE(frames[2] == Frame(320 * 240, 0));
    const int h = lineHeight();
    EXPECT_GT(countColor(frames[1], 0, h, 0, 255, 255), 0);
    EXPECT_GT(countColor(frames[1], 4 * h, 5 * h, 255, 255, 0), 0);
    EXPECT_EQ(countColor(frames[1], 2 * h, 3 * h, 255, 255, 0), 0);
    EXPECT_GT(countColor(frames[1], 2 * h, 3 * h, 255, 255, 255), 0);
}

// At rest the menu is presented once, not on every pass; a press shows its change at once,
// and a second with no input presents nothing.
TEST_F(ConfigDialog, PresentsOnlyWhatAPressChanged)
{
    EventScript script({kDown, kReturn}, 1000);
    configDialog(sample());
    const std::vector<std::string> lines = {
        "SELECT PATH", "DELAY: 5s", "ORIENTATION: Horizontal", "DISPLAY ORDER: Random",
        "SHOW FILENAME: No", "FADE PLUGINS: None", "FADE TIME: 3s"};
    const std::vector<Frame>& frames = capturedFrames();
    ASSERT_EQ(frames.size(), 3u) << "presented while nothing changed for a second";
    EXPECT_TRUE(frames[0] == menuFrame(lines, 0));
    EXPECT_TRUE(frames[1] == menuFrame(lines, 1));
    EXPECT_TRUE(frames[2] == Frame(320 * 240, 0));
}

TEST_F(ConfigDialog, LineRulesAndClosingInputs)
{
    struct Choices { unsigned delay; int orientation, order, caption, fade; unsigned fadeTime; };
    struct Start { Choices choices; int names; };
    struct Case { const char* name; Start start; std::vector<SDL_Event> events; Choices want; };
    // The record with the menu's six choices set.
    const auto chosen = [](Config c, const Choices& with) {
        c.delay = with.delay;
        c.orientation = with.orientation;
        c.displayOrder = with.order;
        c.showFilename = with.caption;
        c.fadePlugin = with.fade;
        c.fadeTime = with.fadeTime;
        return c;
    };
    const Start d = {5000, 0, 0, 0, 0, 3000, 3};
    const Case cases[] = {
        {"the selection never wraps", d, {kUp, kDown, kRight, kDown, kDown, kDown, kDown, kDown,
                                          kDown, kDown, kDown, kRight, kReturn},
         {6000, 0, 0, 0, 0, 4000}},
        {"delay stops at 0", {0, 0, 0, 0, 0, 3000, 3}, {kDown, kLeft, kRight, kReturn}, {1000, 0, 0, 0, 0, 3000}},
        {"fade time stops at 1 s", {5000, 0, 0, 0, 0, 1000, 3}, repeat(kDown, 6) + std::vector<SDL_Event>{kLeft, kReturn},
         {5000, 0, 0, 0, 0, 1000}},
        {"fade time below 1 s: Left keeps 0, Right gives 1 s", {5000, 0, 0, 0, 0, 500, 3},
         repeat(kDown, 6) + std::vector<SDL_Event>{kLeft, kRight, kReturn}, {5000, 0, 0, 0, 0, 1000}},
        {"fade time below 1 s comes back as 0", {5000, 0, 0, 0, 0, 999, 3}, {kReturn}, {5000, 0, 0, 0, 0, 0}},
        {"orientation stops at Fit best", {5000, 2, 0, 0, 0, 3000, 3}, {kDown, kDown, kRight, kLeft, kReturn},
         {5000, 1, 0, 0, 0, 3000}},
        {"orientation stops at Horizontal", d, {kDown, kDown, kLeft, kRight, kReturn}, {5000, 1, 0, 0, 0, 3000}},
        {"order and caption are set", {5000, 0, 1, 0, 0, 3000, 3},
         {kDown, kDown, kDown, kLeft, kDown, kRight, kRight, kReturn}, {5000, 0, 0, 1, 0, 3000}},
        {"transition stops at the last name", {5000, 0, 0, 0, 2, 3000, 3},
         repeat(kDown, 5) + std::vector<SDL_Event>{kRight, kLeft, kReturn}, {5000, 0, 0, 0, 1, 3000}},
        {"transition 7 of 3 becomes 0", {5000, 0, 0, 0, 7, 3000, 3}, {kReturn}, {5000, 0, 0, 0, 0, 3000}},
        {"no names: transition stays 0", {5000, 0, 0, 0, 3, 3000, 0},
         repeat(kDown, 5) + std::vector<SDL_Event>{kRight, kReturn}, {5000, 0, 0, 0, 0, 3000}},
        {"choices out of range become 0", {5000, 9, -1, 5, -4, 3000, 3}, {kReturn}, {5000, 0, 0, 0, 0, 3000}},
        {"whole seconds: 5.5 s is written as 5 s", {5500, 0, 0, 0, 0, 3000, 3}, {kReturn}, {5000, 0, 0, 0, 0, 3000}},
        {"delay at the top of the range stays", {4294967295u, 0, 0, 0, 0, 3000, 3}, {kDown, kRight, kReturn},
         {4294967000u, 0, 0, 0, 0, 3000}},
        {"GP2X buttons, closed with START", {5000, 1, 0, 0, 0, 3000, 3},
         {buttonDown(Pad::Down), buttonDown(Pad::Right), buttonDown(Pad::Up), buttonDown(Pad::Down), buttonDown(Pad::Down), buttonDown(Pad::Left), buttonDown(Pad::Start)},
         {6000, 0, 0, 0, 0, 3000}},
        {"releases, other keys and B, X, stick off line 0 do nothing", d,
         {kDown, keyUp(SDLK_RIGHT), buttonUp(Pad::Right), buttonDown(Pad::B), buttonDown(Pad::X), buttonDown(Pad::Stick),
          keyDown(SDLK_a), buttonDown(Pad::L), kReturn},
         {5000, 0, 0, 0, 0, 3000}},
        {"events behind the closing one still count", d, {kReturn, kDown, kRight}, {6000, 0, 0, 0, 0, 3000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config in = chosen(sample(), c.start.choices);
        in.fadePluginNames.resize(static_cast<size_t>(c.start.names));
        unlink("dova.cfg");
        push(c.events);
        const Config out = configDialog(in);
        EXPECT_EQ(out, chosen(in, c.want));
        std::ostringstream file;
        file << dir.path() << '\n' << c.want.delay << '\n' << c.want.orientation << '\n' << c.want.order
             << '\n' << c.want.caption << '\n' << c.want.fade << '\n' << c.want.fadeTime << '\n';
        EXPECT_EQ(savedFile(), file.str());
        sdlClearEvents();
    }
}

TEST_F(ConfigDialog, SelectAndQuitRequestEndTheProgramWithoutSaving)
{
    testing::FLAGS_gtest_death_test_style = "fast";  // the child must share this working folder
    for (const SDL_Event& leave : {buttonDown(Pad::Select), quitEvent()}) {
        EXPECT_EXIT(
            {
                push({kDown, kRight, leave, kReturn});
                configDialog(sample());
            },
            testing::ExitedWithCode(0), "");
        EXPECT_EQ(access("dova.cfg", F_OK), -1);
    }
}

// The answering form leaves at once, from the menu or its chooser: the settings it was given
// come back, nothing is saved, what waits behind the leave is not handled, and the program
// goes on. START answers the edited settings, saved.
TEST_F(ConfigDialog, SettingsMenuAnswersLeaveWithoutSavingOrEnding)
{
    struct Case { const char* name; std::vector<SDL_Event> queued, sent; bool leave; };
    const SDL_Event opener = buttonDown(Pad::B);
    const Case cases[] = {
        {"SELECT", {kDown, kRight, buttonDown(Pad::Select), kReturn}, {}, true},
        {"a quit request", {kDown, kRight, quitEvent(), kReturn}, {}, true},
        {"a quit request in the chooser", {opener}, {quitEvent(), kReturn, kReturn}, true},
        {"START", {kDown, kRight, buttonDown(Pad::Start)}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink("dova.cfg");
        sdlClearEvents();
        push(c.queued);
        const MenuAnswer answer = [&] {
            EventScript script(c.sent, 100);
            return settingsMenu(sample());
        }();
        EXPECT_EQ(answer.leave, c.leave);
        Config want = sample();
        want.delay = c.leave ? 5000 : 6000;
        EXPECT_EQ(answer.config, want);
        EXPECT_EQ(access("dova.cfg", F_OK), c.leave ? -1 : 0);
        if (c.leave && c.sent.empty()) {
            SDL_Event behind;
            EXPECT_TRUE(SDL_PollEvent(&behind) == 1 && behind.type == SDL_KEYDOWN) << "the Return behind it was taken";
        }
    }
}

TEST_F(ConfigDialog, FirstLineOpensTheFolderChooser)
{
    const std::string pics = dir.mkdir("pics");
    dir.mkdir("pics/a");
    dir.mkdir("pics/b");
    for (const SDL_Event& opener : {buttonDown(Pad::B), kRight, kLeft, buttonDown(Pad::X), buttonDown(Pad::Stick)}) {
        sdlClearEvents();
        lastpage = 0;
        lastpageOffset = 1;  // "a" was chosen from the list of pics last time
        Config in = sample();
        in.path = pics + "/a";
        push({opener});
        // Down and START go to the chooser; the Returns, one of them a spare, close the menu.
        EventScript script({kDown, buttonDown(Pad::Start), kReturn, kReturn}, 100);
        const Config out = configDialog(in);
        EXPECT_EQ(out.path, pics + "/b");
        EXPECT_EQ(savedFile().substr(0, out.path.size() + 1), out.path + "\n");
    }
}
