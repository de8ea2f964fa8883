// The slideshow as a user sees it: menu first, placement, caption, stepping, delay, transitions.
#include "harness.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sstream>

using namespace e2e;

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};
const Rgb kCyan{0, 255, 255}, kYellow{255, 255, 0};
using Pad = Gp2xButton;

// A picture of solid colour c fills columns [x0, x1) of the middle row, black elsewhere.
bool shows(const Image& img, Rgb c, int x0 = 0, int x1 = 320)
{
    for (int x = 0; x < 320; x += (x == x0 - 1 || x == x1 - 1) ? 1 : 3) {
        bool inside = x >= x0 && x < x1;
        if (!near(img.at(x, 120), inside ? c : kBlack))
            return false;
    }
    return near(img.at(x0, 0), c) && near(img.at(x1 - 1, 230), c);
}

// Neither picture alone: the middle of a cross-fade.
bool mixed(const Image& img)
{
    Rgb p = img.at(160, 120);
    return p.r > 40 && p.g > 16;
}

void picture(const RunFolder& f, const std::string& name, int w, Rgb c, int h = 240)
{
    f.mkdirs(name.substr(0, name.rfind('/')));
    Image(w, h, c).writeBmp(f.file(name));
}

class Show : public testing::Test {
protected:
    Show() : folder(false) {}
    // Menu first, then Return starts the show on the first picture.
    void start(Dova& dova, Rgb first, int x0 = 0, int x1 = 320)
    {
        ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
        ASSERT_TRUE(dova.key("Return"));
        ASSERT_TRUE(dova.waitFor([&](const Image& i) { return shows(i, first, x0, x1); }));
    }
    bool waitShows(Dova& dova, Rgb c, int x0 = 0, int x1 = 320)
    {
        return dova.waitFor([&](const Image& i) { return shows(i, c, x0, x1); });
    }
    // The show on its first picture, then START opens the settings menu.
    void startThenMenu(Dova& dova, Rgb first)
    {
        start(dova, first);
        dova.press(Pad::Start);
        ASSERT_TRUE(dova.waitFor(showsMenu));
    }
    // From the settings menu: B opens the chooser, `downs` times DOWN, START chooses.
    bool choose(Dova& dova, int downs)
    {
        dova.press(Pad::B);
        if (!dova.waitFor([](const Image& i) { return !showsMenu(i); }))
            return false;
        for (int i = 0; i < downs; ++i)
            dova.press(Pad::Down);
        dova.press(Pad::Start);
        return dova.waitFor(showsMenu);
    }
    std::string pics() const { return folder.file("pictures"); }
    // Red a.bmp, green b.bmp, one plug-in as choice 2, alphabetical, no automatic change.
    void redGreenThrough(const std::string& plugin, int caption, unsigned fadeTime)
    {
        picture(folder, "pictures/a.bmp", 320, kRed);
        picture(folder, "pictures/b.bmp", 320, kGreen);
        folder.addPlugin(plugin);
        folder.writeConfig(pics(), 0, 0, 1, caption, 2, fadeTime);
    }

    Display display;
    RunFolder folder;
};

}  // namespace

TEST_F(Show, PlacementCaptionSteppingAndWrap)
{
    picture(folder, "pictures/a.bmp", 200, kRed);
    picture(folder, "pictures/b.bmp", 319, kGreen);
    picture(folder, "pictures/c.bmp", 400, kBlue);
    folder.writeConfig(pics(), 0, 0, 1, 1, 0, 1000);
    Dova dova(display, folder);
    Image first;
    ASSERT_TRUE(dova.waitFor(showsMenu));
    ASSERT_TRUE(dova.key("Return"));
    ASSERT_TRUE(dova.waitFor([&](const Image& i) { first = i; return shows(i, kRed, 60, 260); }));
    // The caption "a.bmp" stands in yellow on the bottom edge, at the left.
    EXPECT_GT(countNear(first, kYellow, 0, 220, 60, 20), 5);
    EXPECT_EQ(countNear(first, kYellow, 60, 0, 260, 220), 0);

    dova.press(Pad::R);
    EXPECT_TRUE(waitShows(dova, kGreen, 0, 319));
    ASSERT_TRUE(dova.key("Right"));
    EXPECT_TRUE(waitShows(dova, kBlue, 0, 320));  // wider than the screen: cut on the right
    dova.press(Pad::R);
    EXPECT_TRUE(waitShows(dova, kRed, 60, 260));  // past the last comes the first
    ASSERT_TRUE(dova.key("Left"));
    EXPECT_TRUE(waitShows(dova, kBlue));  // before the first comes the last
    dova.press(Pad::L);
    EXPECT_TRUE(waitShows(dova, kGreen, 0, 319));
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
}

TEST_F(Show, UnloadableFileIsSkippedInTheDirectionOfTravel)
{
    picture(folder, "pictures/a.bmp", 320, kRed);
    folder.writeFile("pictures/b.bmp", "not a picture at all");
    picture(folder, "pictures/c.bmp", 2000, kBlue, 10);  // 48000 wide at screen height: still shown
    picture(folder, "pictures/d.bmp", 320, kGreen);
    folder.writeConfig(pics(), 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    dova.press(Pad::R);
    EXPECT_TRUE(waitShows(dova, kBlue));
    dova.press(Pad::R);
    EXPECT_TRUE(waitShows(dova, kGreen));
    dova.press(Pad::L);
    EXPECT_TRUE(waitShows(dova, kBlue));
    dova.press(Pad::L);
    EXPECT_TRUE(waitShows(dova, kRed));
    dova.press(Pad::L);  // back past the start: d, the last
    EXPECT_TRUE(waitShows(dova, kGreen));
}

TEST_F(Show, PicturesWiderThanASurfaceShowCutOnTheRight)
{
    const Rgb white{255, 255, 255};
    picture(folder, "pictures/a.bmp", 16000, kRed, 200);
    picture(folder, "pictures/b.bmp", 16383, kGreen, 100);
    picture(folder, "pictures/c.bmp", 1000, kBlue, 10);
    picture(folder, "pictures/d.bmp", 10, white, 1000);  // wide once "Fit best" turns it
    folder.writeConfig(pics(), 0, 2, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    for (Rgb next : {kGreen, kBlue, white, kRed}) {
        dova.press(Pad::R);
        EXPECT_TRUE(waitShows(dova, next));
    }
}

TEST_F(Show, FolderWhereNothingLoadsLeadsToNoPicturesScreen)
{
    folder.writeFile("pictures/a.jpg", "broken");
    folder.writeFile("pictures/b.png", "");
    folder.writeConfig(pics(), 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_TRUE(dova.waitFor(showsMenu));
    ASSERT_TRUE(dova.key("Return"));
    ASSERT_TRUE(dova.waitFor(showsNoPictures));
    dova.press(Pad::Start);
    ASSERT_TRUE(dova.waitFor(showsMenu));
    dova.press(Pad::Select);
    EXPECT_EQ(dova.wait(), 0);
}

TEST_F(Show, DelayZeroNeverChangesByItself)
{
    picture(folder, "pictures/a.bmp", 320, kRed);
    picture(folder, "pictures/b.bmp", 320, kGreen);
    folder.writeConfig(pics(), 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    EXPECT_FALSE(dova.waitFor([](const Image& i) { return !shows(i, kRed); }, 3000));
}

namespace {

// The tick counts logged for `event` ("start", "end") by the timed fixture plug-in.
std::vector<long long> loggedTicks(const std::string& log, const std::string& event)
{
    std::vector<long long> ticks;
    std::istringstream in(log);
    std::string name;
    long long value;
    while (in >> name >> value)
        if (name == event)
            ticks.push_back(value);
    return ticks;
}

}  // namespace

// Timed by the program's own clock, as the plug-in sees it: screenshots under load come too
// seldom to time a delay by.
TEST_F(Show, DelayCountsFromTheEndOfTheTransition)
{
    picture(folder, "pictures/a.bmp", 320, kRed);
    picture(folder, "pictures/b.bmp", 320, kGreen);
    picture(folder, "pictures/c.bmp", 320, kBlue);
    folder.mkdirs("plugins");
    ASSERT_TRUE(folder.copyIn(std::string(DOVA_BUILD_DIR) + "/testplugins/fx_timed.so", "plugins/fx_timed.so"));
    folder.writeConfig(pics(), 2000, 0, 1, 0, 2, 3000);  // the transition outlasts the delay
    Options options;
    options.env = {"DOVA_FIXTURE_LOG=" + folder.file("fixture.log")};
    Dova dova(display, folder, options);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    ASSERT_TRUE(waitShows(dova, kGreen));
    ASSERT_TRUE(dova.waitFor([&](const Image&) {
        return loggedTicks(folder.readFile("fixture.log"), "start").size() >= 2;
    }, 60000));
    const std::string log = folder.readFile("fixture.log");
    const std::vector<long long> starts = loggedTicks(log, "start"), ends = loggedTicks(log, "end");
    ASSERT_GE(ends.size(), 1u) << log;
    // Counted from the start of the transition, the next one would follow at once.
    EXPECT_GE(starts[1] - ends[0], 2000) << log;
}

TEST_F(Show, LeavingTheMenuWithTheSameFolderKeepsThePictureAndRestartsTheOrder)
{
    picture(folder, "pictures/a.bmp", 320, kRed);
    picture(folder, "pictures/b.bmp", 320, kGreen);
    picture(folder, "pictures/c.bmp", 320, kBlue);
    folder.writeConfig(pics(), 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    dova.press(Pad::R);
    ASSERT_TRUE(waitShows(dova, kGreen));
    dova.press(Pad::Start);
    ASSERT_TRUE(dova.waitFor(showsMenu));
    dova.press(Pad::Start);
    EXPECT_TRUE(waitShows(dova, kGreen));
    dova.press(Pad::R);  // the first of the rebuilt order, not c
    EXPECT_TRUE(waitShows(dova, kRed));
}

TEST_F(Show, ChoosingAnotherFolderChangesToItsFirstPicture)
{
    picture(folder, "pictures/one/a.bmp", 320, kRed);
    picture(folder, "pictures/two/a.bmp", 320, kGreen);
    folder.writeConfig(pics() + "/one", 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(startThenMenu(dova, kRed));
    // The chooser opens on pictures/ (one has no sub-folders): ".. up", "one", "two".
    ASSERT_TRUE(choose(dova, 2));
    dova.press(Pad::Start);
    EXPECT_TRUE(waitShows(dova, kGreen));
    EXPECT_EQ(folder.readFile("dova.cfg").substr(0, folder.readFile("dova.cfg").find('\n')),
              pics() + "/two");
}

TEST_F(Show, TransitionPlaysAndStartCutsItShortIntoTheMenu)
{
    redGreenThrough("crossfade", 0, 60000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    dova.press(Pad::R);
    Image mid;
    ASSERT_TRUE(dova.waitFor([&](const Image& i) { mid = i; return mixed(i); }));
    EXPECT_FALSE(shows(mid, kRed));
    EXPECT_FALSE(shows(mid, kGreen));
    long long pressed = nowMs();
    dova.press(Pad::Start);
    ASSERT_TRUE(dova.waitFor(showsMenu));
    EXPECT_LT(nowMs() - pressed, 30000);  // well before the fade's minute is up
    dova.press(Pad::Start);
    EXPECT_TRUE(waitShows(dova, kGreen));
}

TEST_F(Show, SelectDuringTransitionEndsWithHandOver)
{
    redGreenThrough("crossfade", 0, 60000);
    Options options;
    options.traceExec = true;
    Dova dova(display, folder, options);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    dova.press(Pad::R);
    ASSERT_TRUE(dova.waitFor(mixed));
    dova.press(Pad::Select);
    EXPECT_EQ(dova.wait(30000), 0);  // the fade had most of its minute to go
    EXPECT_NE(dova.trace().find("chdir(\"/usr/gp2x\")"), std::string::npos);
    EXPECT_NE(dova.trace().find("execve(\"/usr/gp2x/gp2xmenu\", [\"/usr/gp2x/gp2xmenu\"]"),
              std::string::npos);
}

TEST_F(Show, CaptionIsNeverInsideTheTransitionFrames)
{
    redGreenThrough("wipe_l2r", 1, 20000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    dova.press(Pad::R);
    Image mid;
    // The wipe has uncovered the caption's corner with the new frame.
    ASSERT_TRUE(dova.waitFor([&](const Image& i) {
        mid = i;
        return near(i.at(100, 120), kGreen) && near(i.at(300, 120), kRed);
    }));
    EXPECT_EQ(countNear(mid, kYellow, 0, 200, 100, 40), 0);
    EXPECT_EQ(countNear(mid, kGreen, 0, 200, 100, 40), 100 * 40);
}

TEST_F(Show, ReturningToTheShowFolderAfterAnEmptyOneFindsItsPicturesAgain)
{
    picture(folder, "pictures/one/a.bmp", 320, kRed);
    folder.mkdirs("pictures/empty");
    folder.writeConfig(pics() + "/one", 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(startThenMenu(dova, kRed));
    // The chooser lists pictures/: ".. up", "empty", "one".
    ASSERT_TRUE(choose(dova, 1));
    dova.press(Pad::Start);
    ASSERT_TRUE(dova.waitFor(showsNoPictures));
    dova.press(Pad::Start);
    ASSERT_TRUE(dova.waitFor(showsMenu));
    ASSERT_TRUE(choose(dova, 1));  // it reopens with the cursor on "empty"
    dova.press(Pad::Start);
    EXPECT_TRUE(waitShows(dova, kRed));
    EXPECT_FALSE(dova.waitFor(showsMenu, 1500));
}

// A picture that stands still is drawn once, not over and over; a press still changes it, and
// the delay still does. Counted in frames presented, so a busy machine cannot change the result.
TEST_F(Show, StillPictureIsNotRedrawnYetAnswersPressAndDelay)
{
    picture(folder, "pictures/a.bmp", 320, kRed);
    picture(folder, "pictures/b.bmp", 320, kGreen);
    folder.writeConfig(pics(), 0, 0, 1, 1, 0, 1000);
    Options counted;
    counted.countFlips = true;
    {
        Dova dova(display, folder, counted);
        ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
        const long shown = dova.flips();
        EXPECT_FALSE(dova.waitFor([](const Image& i) { return !shows(i, kRed); }, 1500));
        EXPECT_EQ(dova.flips(), shown) << "redrawn while nothing changed";
        dova.press(Pad::R);
        ASSERT_TRUE(waitShows(dova, kGreen));
        EXPECT_GE(dova.flips(), shown + 1);
        EXPECT_LE(dova.flips(), shown + 4);
        dova.press(Pad::Select);
        EXPECT_EQ(dova.wait(), 0);
    }
    folder.writeConfig(pics(), 3000, 0, 1, 1, 0, 1000);
    Dova dova(display, folder, counted);
    ASSERT_TRUE(dova.waitFor(showsMenu));
    // Before the show starts, so that the bound holds however late the screenshots come.
    const long long started = nowMs();
    ASSERT_TRUE(dova.key("Return"));
    ASSERT_TRUE(waitShows(dova, kRed));
    const long shown = dova.flips();
    ASSERT_TRUE(waitShows(dova, kGreen));
    EXPECT_GE(nowMs() - started, 3000);
    // The red picture's first drawing, then the green one's after the cut.
    EXPECT_LE(dova.flips(), shown + 2);
}
