// The scan's progress on the screen: drawn at once, throttled, pulsing, and the quit request
// that stops a scan.
#include "scanprogress.h"
#include "events.h"
#include "testsupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A zero lastProgressTicks means "draw now" only once SDL has run for over 50 ms.
void blackScreen()
{
    while (SDL_GetTicks() <= 60)
        SDL_Delay(10);
    SDL_FillRect(testScreen(), nullptr, 0);
}

// Pixels that differ from black, and the brightest of them.
int litPixels(Uint16* brightest = nullptr)
{
    SDL_Surface* s = testScreen();
    int lit = 0;
    Uint16 max = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (pixelAt(s, x, y) != 0) {
                ++lit;
                max = pixelAt(s, x, y) > max ? pixelAt(s, x, y) : max;
            }
    if (brightest)
        *brightest = max;
    return lit;
}

std::vector<std::string> scanned(FileList& list)
{
    std::set<std::string> files = list.getFiles();
    return std::vector<std::string>(files.begin(), files.end());
}

}  // namespace

TEST(ScanProgress, MissingFolderOrFileDrawsNothingAndKeepsTheList)
{
    TempDir t;
    t.write("a.jpg", "x");
    ScanProgressScreen screen;
    FileList list(pictureExtensions());
    list.scanDir(t.path(), screen.progress());
    for (const std::string& bad : {t.path() + "/missing", t.path() + "/a.jpg",
                                   t.path() + "/a.jpg/below"}) {
        blackScreen();
        screen.restart();
        EXPECT_TRUE(list.scanDir(bad, screen.progress()));
        EXPECT_EQ(litPixels(), 0) << bad;
        EXPECT_EQ(scanned(list), std::vector<std::string>{t.path() + "/a.jpg"});
    }
}

TEST(ScanProgress, FirstPassDrawsWhiteTextThenWaitsFiftyMilliseconds)
{
    TempDir t;
    t.write("a.jpg", "x");
    blackScreen();
    ScanProgressScreen screen;
    FileList list(pictureExtensions());
    EXPECT_TRUE(list.scanDir(t.path(), screen.progress()));
    Uint16 brightest = 0;
    const int lit = litPixels(&brightest);
    EXPECT_GT(lit, 100);
    EXPECT_EQ(brightest, screenRGB(255, 255, 255));
    for (int y = 0; y < testScreen()->h; ++y)
        for (int x = 0; x < testScreen()->w; ++x)
            if (pixelAt(testScreen(), x, y) != 0) {
                ASSERT_GE(x, 80);
                ASSERT_GE(y, 110);
                ASSERT_LT(y, 110 + 20);
            }
    EXPECT_EQ(screen.progressGrey, 245);

    blackScreen();
    screen.lastProgressTicks = SDL_GetTicks();
    list.scanDir(t.path(), screen.progress());
    EXPECT_EQ(litPixels(), 0);
    EXPECT_EQ(screen.progressGrey, 245);
}

// Redraws called one by one: when a scan redraws is the test above's, and a scan on a busy
// machine may redraw twice.
TEST(ScanProgress, GreyPulsesThroughACycleOfThirtyTwoRedraws)
{
    ScanProgressScreen screen;
    std::vector<int> drawn;
    for (int i = 0; i < 34; ++i) {
        blackScreen();
        const int grey = screen.progressGrey;
        screen.draw();
        Uint16 brightest = 0;
        litPixels(&brightest);
        EXPECT_EQ(brightest, screenRGB(grey, grey, grey)) << "redraw " << i;
        drawn.push_back(grey);
    }
    std::vector<int> expected;
    for (int g = 255; g >= 95; g -= 10)
        expected.push_back(g);
    for (int g = 105; g <= 255; g += 10)
        expected.push_back(g);
    expected.push_back(245);  // 32 redraws on, the cycle starts again
    EXPECT_EQ(drawn, expected);
    screen.restart();
    EXPECT_EQ(screen.progressGrey, 255);
    EXPECT_EQ(screen.progressGreyRising, 0);
    EXPECT_EQ(screen.lastProgressTicks, 0u);
}

// The quit request is looked for when the message is drawn, and stops the scan there: a
// termination cannot wait for a whole card. It stays queued for the show's end.
TEST(ScanProgress, QuitRequestStopsTheScanAtTheNextRedrawAndStaysQueued)
{
    TempDir t;
    t.write("a.jpg", "x");
    t.write("sub/b.jpg", "x");
    sdlClearEvents();
    SDL_Event quit = quitEvent();
    ASSERT_EQ(SDL_PushEvent(&quit), 0);
    blackScreen();
    ScanProgressScreen screen;
    FileList list(pictureExtensions());
    EXPECT_FALSE(list.scanDir(t.path(), screen.progress()));
    EXPECT_EQ(list.getNumberOfFiles(), 0);  // stopped before the first entry was read
    EXPECT_GT(litPixels(), 100);
    EXPECT_TRUE(sdlQuitWaiting());

    // Within the throttle nothing is looked at: the scan reads on.
    screen.lastProgressTicks = SDL_GetTicks();
    EXPECT_TRUE(list.scanDir(t.path(), screen.progress()));
    EXPECT_EQ(list.getNumberOfFiles(), 2);
    sdlClearEvents();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}
