// Event flushing and the quit request: what every screen leaves queued.
#include "events.h"
#include "testsupport.h"

#include <gtest/gtest.h>

TEST(SdlClearEvents, DropsTheOldestSixtyFourOnly)
{
    sdlClearEvents();
    sdlClearEvents();
    for (int i = 0; i < 100; ++i) {
        SDL_Event e = buttonDown(i % 19);
        e.jbutton.which = static_cast<Uint8>(i);  // numbered, to see which ones stay
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    }
    sdlClearEvents();
    SDL_Event e;
    int left = 0;
    while (SDL_PollEvent(&e)) {
        EXPECT_EQ(e.jbutton.which, 64 + left);
        ++left;
    }
    EXPECT_EQ(left, 36);
    sdlClearEvents();  // empty queue: nothing to do, nothing breaks
    EXPECT_EQ(SDL_PollEvent(&e), 0);
}

TEST(SdlClearEvents, KeepsTheQuitRequest)
{
    sdlClearEvents();
    EXPECT_FALSE(sdlQuitWaiting());
    for (SDL_Event e : {buttonDown(Pad::Start), quitEvent(), keyDown(SDLK_RETURN)})
        ASSERT_EQ(SDL_PushEvent(&e), 0);
    sdlClearEvents();
    EXPECT_TRUE(sdlQuitWaiting());
    EXPECT_TRUE(sdlQuitWaiting());  // looking leaves it queued
    SDL_Event e;
    ASSERT_EQ(SDL_PollEvent(&e), 1);
    EXPECT_EQ(e.type, SDL_QUIT);
    EXPECT_EQ(SDL_PollEvent(&e), 0);
}
