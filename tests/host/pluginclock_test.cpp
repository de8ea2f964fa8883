// Transition clock values and the abort test's handling of SDL's event queue.
#include "pluginclock.h"
#include "sdltools.h"
#include "testsupport.h"

#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Runs f with the clock set `elapsed` ms into a transition of `duration` ms, again until the
// tick count did not move during the call, so the result belongs to exactly that elapsed time.
template <class F>
int atElapsed(Uint32 elapsed, Uint32 duration, F f)
{
    int result = 0;
    Uint32 before = 0;
    Uint32 after = 1;
    while (before != after) {
        before = SDL_GetTicks();
        pluginInternalTimer = before - elapsed;
        pluginInternalTime = duration;
        result = f();
        after = SDL_GetTicks();
    }
    return result;
}

int timerValue(Uint32 elapsed, Uint32 duration, int fullScale)
{
    return atElapsed(elapsed, duration, [=] { return getPluginTimerValue(fullScale); });
}

int mustExitWithEmptyQueue(Uint32 elapsed, Uint32 duration)
{
    return atElapsed(elapsed, duration, [] { return pluginMustExit(); });
}

std::vector<SDL_Event> queued()
{
    SDL_Event events[64];
    int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_ALLEVENTS);
    return std::vector<SDL_Event>(events, events + (n > 0 ? n : 0));
}

void push(SDL_Event e)
{
    SDL_PushEvent(&e);
}

// Every queued event, the quit request too, which sdlClearEvents keeps.
void dropAllEvents()
{
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

// The abort test with plenty of time left and `events` queued, in that order.
class AbortTest : public testing::Test {
protected:
    void SetUp() override
    {
        dropAllEvents();
        initPluginTimer(600000);
    }
    void TearDown() override { dropAllEvents(); }
};

}  // namespace

TEST(PluginTimer, InitStartsTheClockNow)
{
    Uint32 before = SDL_GetTicks();
    initPluginTimer(1234);
    EXPECT_GE(pluginInternalTimer, before);
    EXPECT_LE(pluginInternalTimer, SDL_GetTicks());
    EXPECT_EQ(pluginInternalTime, 1234u);
}

TEST(PluginTimer, SinglePrecisionValues)
{
    struct Case { Uint32 elapsed, duration; int fullScale, value; };
    const Case cases[] = {
        {1500, 3000, 255, 127}, {2999, 3000, 255, 254}, {3000, 3000, 255, 255},
        {3012, 3000, 255, 256}, {0, 3000, 255, 0},
        {4, 1000, 240, 0}, {5, 1000, 240, 1}, {525, 1000, 240, 125},
        {251, 1000, 1000, 250}, {1000, 1000, 1000, 1000},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 320, 320},  // both read as unsigned
    };
    for (const Case& c : cases)
        EXPECT_EQ(timerValue(c.elapsed, c.duration, c.fullScale), c.value)
            << c.elapsed << "/" << c.duration << " of " << c.fullScale;
}

TEST(PluginTimer, ZeroDurationGivesFullScale)
{
    for (Uint32 elapsed : {0u, 1u, 5000u})
        EXPECT_EQ(timerValue(elapsed, 0, 240), 240) << elapsed;
    EXPECT_EQ(timerValue(0, 0, 0), 0);
}

TEST(PluginTimer, ResultsBeyondIntRangeAreClamped)
{
    EXPECT_EQ(timerValue(4000000000u, 1, INT_MAX), INT_MAX);
    EXPECT_EQ(timerValue(4000000000u, 1, INT_MIN), INT_MIN);
    EXPECT_EQ(timerValue(3, 1, 1 << 30), INT_MAX);
    EXPECT_EQ(timerValue(2, 1, -(1 << 30)), INT_MIN);  // exactly INT_MIN, no clamping needed
}

TEST(PluginMustExit, TimeIsUpOnlyAfterTheDuration)
{
    sdlClearEvents();
    EXPECT_EQ(mustExitWithEmptyQueue(0, 1000), 0);
    EXPECT_EQ(mustExitWithEmptyQueue(1000, 1000), 0);
    EXPECT_EQ(mustExitWithEmptyQueue(1001, 1000), 1);
    EXPECT_EQ(mustExitWithEmptyQueue(0, 0), 0);
    EXPECT_EQ(mustExitWithEmptyQueue(1, 0), 1);
}

TEST_F(AbortTest, ExitRequestsStayQueued)
{
    const SDL_Event requests[] = {
        quitEvent(), keyDown(SDLK_c, KMOD_LCTRL), keyDown(SDLK_c, KMOD_RCTRL),
        keyDown(SDLK_c, SDLMod(KMOD_RCTRL | KMOD_SHIFT)), keyDown(SDLK_RETURN),
        buttonDown(Pad::Select), buttonDown(Pad::Start)};
    for (const SDL_Event& request : requests) {
        push(request);
        EXPECT_EQ(pluginMustExit(), 1) << int(request.type);
        EXPECT_EQ(pluginMustExit(), 1) << int(request.type);
        std::vector<SDL_Event> left = queued();
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].type, request.type);
        dropAllEvents();
    }
}

TEST_F(AbortTest, OtherPressesAreDroppedOnePerCall)
{
    const SDL_Event others[] = {
        keyDown(SDLK_c), keyDown(SDLK_c, KMOD_LSHIFT), keyDown(SDLK_x, KMOD_LCTRL),
        keyDown(SDLK_ESCAPE), buttonDown(Pad::Up), buttonDown(Pad::L)};
    for (const SDL_Event& other : others) {
        push(other);
        push(other);
        EXPECT_EQ(pluginMustExit(), 0);
        EXPECT_EQ(queued().size(), 1u);
        EXPECT_EQ(pluginMustExit(), 0);
        EXPECT_TRUE(queued().empty());
    }
}

TEST_F(AbortTest, PressBeforeStartIsDroppedThenStartEnds)
{
    push(keyDown(SDLK_x));
    push(buttonDown(Pad::Start));
    EXPECT_EQ(pluginMustExit(), 0);
    EXPECT_EQ(pluginMustExit(), 1);
    std::vector<SDL_Event> left = queued();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].type, SDL_JOYBUTTONDOWN);
    EXPECT_EQ(left[0].jbutton.button, static_cast<int>(Pad::Start));
}

TEST_F(AbortTest, ReleasesAreNeverTouched)
{
    push(keyUp(SDLK_RETURN));
    push(buttonUp(Pad::Start));
    EXPECT_EQ(pluginMustExit(), 0);
    EXPECT_EQ(queued().size(), 2u);

    // Only the press behind them is judged and dropped.
    push(keyDown(SDLK_x));
    EXPECT_EQ(pluginMustExit(), 0);
    std::vector<SDL_Event> left = queued();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].type, SDL_KEYUP);
    EXPECT_EQ(left[1].type, SDL_JOYBUTTONUP);
}

TEST_F(AbortTest, TimeUpLeavesTheQueueAlone)
{
    push(keyDown(SDLK_x));
    pluginInternalTimer = SDL_GetTicks() - 2000;
    pluginInternalTime = 1000;
    EXPECT_EQ(pluginMustExit(), 1);
    std::vector<SDL_Event> left = queued();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].key.keysym.sym, SDLK_x);
}
