// Folder chooser: listing, paging, opening and climbing, the remembered position, odd cases.
#include "framecapture.h"
#include "folderchooser.h"
#include "sdltools.h"
#include "sdlttf.h"
#include "testsupport.h"

#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Names = std::vector<std::string>;

class PathDialog : public testing::Test {
protected:
    void SetUp() override
    {
        top = dir.mkdir("top");
        pics = dir.mkdir("top/pics");
        dir.mkdir("top/pics/a/x");
        dir.mkdir("top/pics/b");
        dir.mkdir("top/pics/c");
        dir.write("top/pics/file.jpg", "x");
        sdlClearEvents();
        clearFrames();
        lastpage = 0;
        lastpageOffset = 0;
    }
    void TearDown() override { sdlClearEvents(); }

    // Runs the chooser with events sent while it runs; a spare START keeps it from hanging.
    std::string choose(const std::string& start, std::vector<SDL_Event> events, Uint32 interval = 50)
    {
        events.push_back(buttonDown(Pad::Start));
        EventScript script(events, interval);
        return pathDialog(start);
    }

    TempDir dir;
    std::string top, pics;
};

int lineHeight()
{
    SDLTTF font(fontPath(), 12);
    return font.getTextHeight();
}

Frame chooserFrame(const Names& entries, int pageSize, int page, int line)
{
    const int h = lineHeight();
    std::vector<TextLine> text;
    for (int i = 0; i < pageSize && page * pageSize + i < static_cast<int>(entries.size()); ++i) {
        const Uint8 blue = i == line ? 0 : 255;
        text.push_back({entries[static_cast<size_t>(page * pageSize + i)], 0, i * h, 255, 255, blue});
    }
    return referenceFrame(text);
}

const SDL_Event kDown = keyDown(SDLK_DOWN), kUp = keyDown(SDLK_UP), kB = buttonDown(Pad::B);
const SDL_Event kStart = buttonDown(Pad::Start);

}  // namespace

TEST_F(PathDialog, ListsSubFoldersAndLinksToFoldersInByteOrder)
{
    const std::string odd = dir.mkdir("odd");
    for (const char* name : {"b", "a", ".hidden", "-dash", " space", "Cap"})
        dir.mkdir(std::string("odd/") + name);
    dir.write("odd/file.txt", "x");
    ASSERT_EQ(symlink((odd + "/a").c_str(), (odd + "/lnk").c_str()), 0);
    ASSERT_EQ(symlink((odd + "/file.txt").c_str(), (odd + "/flink").c_str()), 0);
    ASSERT_EQ(symlink((odd + "/nowhere").c_str(), (odd + "/broken").c_str()), 0);
    const std::pair<std::string, Names> cases[] = {
        {odd, {".. up", " space", "-dash", ".hidden", "Cap", "a", "b", "lnk"}},
        {pics, {".. up", "a", "b", "c"}},
        {pics + "/b", {".. up"}},
        {pics + "/file.jpg", {".. up"}},
        {dir.path() + "/missing", {".. up"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readPath(c.first), c.second) << c.first;

    const Names root = readPath("/");
    ASSERT_FALSE(root.empty());
    EXPECT_NE(root[0], ".. up");
    EXPECT_TRUE(std::find(root.begin(), root.end(), "tmp") != root.end());
}

TEST_F(PathDialog, PagesFortyFoldersSixteenToAPage)
{
    const int pageSize = 240 / lineHeight();
    ASSERT_EQ(pageSize, 16);
    const std::string forty = dir.mkdir("forty");
    Names entries = {".. up"};
    for (int i = 0; i < 40; ++i) {
        const std::string name = "d" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        dir.mkdir("forty/" + name);
        entries.push_back(name);
    }
    // Down to line 15, over to page 1, back up to page 0, then down past the last entry.
    std::vector<SDL_Event> events(15, kDown);
    events.push_back(kDown);
    events.push_back(kUp);
    events.insert(events.end(), 26, kDown);
    EXPECT_EQ(choose(forty, events, 40), forty + "/d39");
    EXPECT_EQ(lastpage, 2);
    EXPECT_EQ(lastpageOffset, 8);

    // Every frame shown is a state of the walk, in order (passes may fold several presses).
    std::vector<std::pair<int, int>> walk;
    for (int i = 0; i <= 15; ++i)
        walk.push_back({0, i});
    walk.push_back({1, 0});
    for (int i = 15; i <= 40; ++i)
        walk.push_back({i / 16, i % 16});
    const std::vector<Frame> shown = distinctFrames();
    size_t at = 0;
    for (const Frame& f : shown) {
        while (at < walk.size() && !(f == chooserFrame(entries, 16, walk[at].first, walk[at].second)))
            ++at;
        ASSERT_LT(at, walk.size()) << "a frame shows no state of the walk";
    }
    EXPECT_TRUE(shown.front() == chooserFrame(entries, 16, 0, 0));
    EXPECT_TRUE(shown.back() == chooserFrame(entries, 16, 2, 8));
    EXPECT_GT(countColor(shown.back(), 8 * lineHeight(), 9 * lineHeight(), 255, 255, 0), 0);
}

TEST_F(PathDialog, OpensEntersClimbsAndReturnsTheEntryUnderTheCursor)
{
    const std::string links = dir.mkdir("top/links");
    ASSERT_EQ(symlink((pics + "/a").c_str(), (links + "/to_a").c_str()), 0);
    ASSERT_EQ(symlink((pics + "/file.jpg").c_str(), (links + "/to_file").c_str()), 0);
    dir.mkdir("top/odd/-dash/y");
    dir.mkdir("top/odd/ space");
    struct Case { const char* name; std::string start; std::vector<SDL_Event> events; std::string want; };
    const Case cases[] = {
        {"START at once gives the folder itself", pics, {}, pics},
        {"X key and X button close", pics, {keyDown(SDLK_x), buttonDown(Pad::X)}, pics},
        {"a folder without sub-folders is not entered", pics, {kDown, kDown, kB}, pics + "/b"},
        {"B enters a folder with sub-folders", pics, {kDown, kB, kDown}, pics + "/a/x"},
        {"space and the stick open too", pics, {kDown, keyDown(SDLK_SPACE), kDown}, pics + "/a/x"},
        {"stick press", pics, {kDown, buttonDown(Pad::Stick), kDown}, pics + "/a/x"},
        {".. up goes to the parent, cursor on its first entry", pics + "/a", {kB}, pics},
        {"releases do nothing", pics, {keyUp(SDLK_DOWN), buttonUp(Pad::Down), buttonDown(Pad::A)}, pics},
        {"Up at the first entry and Down at the last do nothing", pics,
         {kUp, kDown, kDown, kDown, kDown, kDown, kDown}, pics + "/c"},
        {"a missing start folder lists its parent", top + "/gone", {kDown}, top + "/links"},
        {"a link to a folder is entered", links, {kDown, kB, kDown}, links + "/to_a/x"},
        {"entry 0 still goes up before odd names", top + "/odd", {kB, kDown}, top + "/links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lastpage = 0;
        lastpageOffset = 0;
        EXPECT_EQ(choose(c.start, c.events), c.want);
        sdlClearEvents();
    }
    EXPECT_EQ(readPath(links), (Names{".. up", "to_a"}));
}

TEST_F(PathDialog, QuitRequestEndsTheProgram)
{
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(
        {
            EventScript script({kDown, quitEvent(), buttonDown(Pad::Start)}, 50);
            pathDialog(pics);
        },
        testing::ExitedWithCode(0), "");
}

// The answering form: a quit request answers leave, remembers no position and ends nothing;
// START answers the folder and remembers where the cursor stood.
TEST_F(PathDialog, ChooseFolderAnswersLeaveOnAQuitRequest)
{
    struct Case { SDL_Event last; ChooserAnswer want; int page, line; };
    const Case cases[] = {
        {quitEvent(), {"", true}, 5, 7},
        {kStart, {pics + "/a", false}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want.leave);
        lastpage = 5;
        lastpageOffset = 7;
        const ChooserAnswer answer = [&] {
            EventScript script({kDown, c.last, kStart}, 50);
            return chooseFolder(pics);
        }();
        EXPECT_EQ(answer.leave, c.want.leave);
        EXPECT_EQ(answer.folder, c.want.folder);
        EXPECT_EQ(lastpage, c.page);
        EXPECT_EQ(lastpageOffset, c.line);
        sdlClearEvents();
    }
}

TEST_F(PathDialog, BIntoAnEmptyFolderLeavesTheFrameAsItWas)
{
    EXPECT_EQ(choose(pics, {kDown, kDown, kB}, 120), pics + "/b");
    const std::vector<Frame> shown = distinctFrames();
    const Names entries = {".. up", "a", "b", "c"};
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[2] == chooserFrame(entries, 16, 0, 2));
}

TEST_F(PathDialog, ReopensOnTheLastChoiceAndKeepsTheCursorInsideTheList)
{
    EXPECT_EQ(choose(pics, {kDown, kDown, kDown}), pics + "/c");
    EXPECT_EQ(lastpage, 0);
    EXPECT_EQ(lastpageOffset, 3);
    clearFrames();
    EXPECT_EQ(choose(pics + "/c", {}), pics + "/c");
    ASSERT_FALSE(capturedFrames().empty());
    EXPECT_TRUE(capturedFrames().front() == chooserFrame({".. up", "a", "b", "c"}, 16, 0, 3));

    struct Case { int page, line; const char* removed; std::string want; };
    const Case cases[] = {
        {7, 3, nullptr, pics + "/c"},        // far past the end: last entry
        {INT_MAX, INT_MAX, nullptr, pics + "/c"},
        {-1, 0, nullptr, pics},              // before the start: ".. up"
        {0, -5, nullptr, pics},
        {0, 3, "top/pics/c", pics + "/b"},   // the list shrank under the cursor: last entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        if (c.removed)
            rmdir((dir.path() + "/" + c.removed).c_str());
        lastpage = c.page;
        lastpageOffset = c.line;
        EXPECT_EQ(choose(pics + "/b", {}), c.want);
        sdlClearEvents();
    }
}

TEST_F(PathDialog, RootListingJoinsWithTwoSlashes)
{
    const Names root = readPath("/");
    ASSERT_FALSE(root.empty());
    const std::string chosen = choose("/", {});
    EXPECT_EQ(chosen, "//" + root[0]);
    struct stat st;
    EXPECT_EQ(stat(chosen.c_str(), &st), 0);
}

TEST_F(PathDialog, WorksBlindWithoutTheFont)
{
    ScopedChdir noFont(dir.path());
    EXPECT_EQ(choose(pics, {kDown, kDown}), pics + "/b");
    for (const Frame& f : capturedFrames())
        EXPECT_TRUE(f == Frame(320 * 240, 0));
}

// An empty root ("/" unreadable or without folders) has no entry: closing gives "/" itself.
TEST_F(PathDialog, EmptyRootListReturnsTheRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs chroot";
    const std::string empty = dir.mkdir("emptyroot");
    pid_t child = fork();
    if (child == 0) {
        int code = 2;
        if (chroot(empty.c_str()) == 0 && chdir("/") == 0) {
            EventScript keys({kDown, kB, kUp, kStart, kStart});
            code = pathDialog("/") == "/" ? 0 : 1;
        }
        _exit(code);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Names on today's cards are UTF-8, older ones Latin-1: each line reads as SDL_ttf reads
// that encoding.
TEST_F(PathDialog, DrawsUtf8NamesAsUtf8AndOthersAsLatin1)
{
    const std::string utf8 = "Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac", latin1 = "\xe9t\xe9";
    const std::string names = dir.mkdir("names");
    dir.mkdir("names/" + utf8);
    dir.mkdir("names/" + latin1);
    EXPECT_EQ(choose(names, {}), names);
    ASSERT_FALSE(capturedFrames().empty());

    SDL_Surface* s = sdlCreateSurface(320, 240, 0);
    SDL_FillRect(s, nullptr, 0);
    TTF_Font* font = TTF_OpenFont(fontPath().c_str(), 12);
    const int h = lineHeight();
    const SDL_Color yellow{255, 255, 0, 255}, white{255, 255, 255, 255};
    SDL_Surface* lines[] = {TTF_RenderText_Solid(font, ".. up", yellow),
                            TTF_RenderUTF8_Solid(font, utf8.c_str(), white),
                            TTF_RenderText_Solid(font, latin1.c_str(), white)};
    for (int i = 0; i < 3; ++i) {
        SDL_Rect at{0, Sint16(i * h), 0, 0};
        SDL_BlitSurface(lines[i], nullptr, s, &at);
        SDL_FreeSurface(lines[i]);
    }
    TTF_CloseFont(font);
    const Frame& shown = capturedFrames().front();
    int differ = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            differ += shown[static_cast<size_t>(y) * 320 + x] != pixelAt(s, x, y);
    EXPECT_EQ(differ, 0);
    SDL_FreeSurface(s);
}

// At rest the page is presented once, not on every pass; a press shows its change at once.
TEST_F(PathDialog, PresentsOnlyWhatAPressChanged)
{
    EXPECT_EQ(choose(pics, {kDown}, 1000), pics + "/a");
    const Names entries = {".. up", "a", "b", "c"};
    ASSERT_EQ(capturedFrames().size(), 2u) << "presented while nothing changed for a second";
    EXPECT_TRUE(capturedFrames()[0] == chooserFrame(entries, 16, 0, 0));
    EXPECT_TRUE(capturedFrames()[1] == chooserFrame(entries, 16, 0, 1));
}
