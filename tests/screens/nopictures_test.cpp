// No-pictures screen: drawn once, answers START/Return and SELECT/Ctrl+C, ignores everything else.
#include "framecapture.h"
#include "nopictures.h"
#include "sdltools.h"
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(NoFilesFoundDialog, AnswersOnlyStartReturnSelectAndCtrlC)
{
    struct Case { const char* name; std::vector<SDL_Event> queued, sent; bool want; };
    const Case cases[] = {
        {"START", {}, {buttonDown(Pad::Start)}, true},
        {"Return", {}, {keyDown(SDLK_RETURN)}, true},
        {"SELECT", {}, {buttonDown(Pad::Select)}, false},
        {"left Ctrl+C", {}, {keyDown(SDLK_c, KMOD_LCTRL)}, false},
        {"right Ctrl+C", {}, {keyDown(SDLK_c, KMOD_RCTRL)}, false},
        {"a quit request", {}, {quitEvent()}, false},
        {"c alone, other buttons and releases are no answer", {},
         {keyDown(SDLK_c), buttonDown(Pad::A), buttonDown(Pad::R), buttonDown(Pad::Up), buttonUp(Pad::Select), keyUp(SDLK_RETURN),
          buttonDown(Pad::Start)},
         true},
        {"presses waiting before the screen opens are dropped", {buttonDown(Pad::Start), keyDown(SDLK_RETURN)},
         {buttonDown(Pad::Select)}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sdlClearEvents();
        clearFrames();
        for (SDL_Event e : c.queued)
            SDL_PushEvent(&e);
        std::vector<SDL_Event> sent = c.sent;
        sent.push_back(buttonDown(c.want ? Pad::Start : Pad::Select));  // spare answer: a wrong screen cannot hang the test
        EventScript script(sent, 30);
        EXPECT_EQ(noFilesFoundDialog(), c.want);
        EXPECT_EQ(capturedFrames().size(), 1u);
    }
    sdlClearEvents();
}

TEST(NoFilesFoundDialog, DrawsTheMessageOnceAndLeavesItShown)
{
    sdlClearEvents();
    clearFrames();
    EventScript script({buttonDown(Pad::Start)}, 30);
    ASSERT_TRUE(noFilesFoundDialog());
    const Frame expected = referenceFrame({{"no files found!", 110, 80, 255, 255, 0},
                                           {"START - return to dova configuration", 45, 120, 255, 255, 255},
                                           {"SELECT - quit", 45, 140, 255, 255, 255}});
    ASSERT_EQ(capturedFrames().size(), 1u);
    EXPECT_TRUE(capturedFrames()[0] == expected);
    SDL_Surface* s = testScreen();
    Frame onScreen;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            onScreen.push_back(pixelAt(s, x, y));
    EXPECT_TRUE(onScreen == expected);
    EXPECT_GT(countColor(expected, 80, 95, 255, 255, 0), 0);
    EXPECT_GT(countColor(expected, 120, 155, 255, 255, 255), 0);
}

// However late the screen opens, scripted input waits for it instead of being thrown away.
TEST(NoFilesFoundDialog, ScriptedInputWaitsForASlowScreen)
{
    sdlClearEvents();
    EventScript script({buttonDown(Pad::Select)});
    SDL_Delay(400);  // a start slower than any fixed head start would allow for
    EXPECT_FALSE(noFilesFoundDialog());
}
