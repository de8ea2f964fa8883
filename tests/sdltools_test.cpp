// Surface creation in the screen's format, conditional locking, event flushing.
#include "sdltools.h"
#include "testsupport.h"

#include <gtest/gtest.h>

// Pins down the small SDL helpers: new surfaces take the test screen's format, locks are taken
// only where SDL demands them, and a flush drops a limited number of events but keeps a quit
// request. The event tests share SDL's single queue, so they flush it before pushing their own
// events.
TEST(SdlCreateSurface, CopiesScreenFormatWhateverTheThirdArgument)
{
    SDL_PixelFormat* screenFmt = testScreen()->format;
    for (int flag : {0, 1}) {
        SDL_Surface* s = sdlCreateSurface(320, 240, flag);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->w, 320);
        EXPECT_EQ(s->h, 240);
        EXPECT_EQ(s->flags, 0u);
        EXPECT_EQ(s->format->BitsPerPixel, 16);
        EXPECT_EQ(s->format->Rmask, screenFmt->Rmask);
        EXPECT_EQ(s->format->Gmask, screenFmt->Gmask);
        EXPECT_EQ(s->format->Bmask, screenFmt->Bmask);
        EXPECT_EQ(s->format->Amask, screenFmt->Amask);
        SDL_FreeSurface(s);
    }
}

TEST(SdlCreateSurface, ImpossibleSizeEndsWithStatusOneAndMessage)
{
    // The call ends the process, so EXPECT_EXIT runs it in a child process and matches the pattern
    // against what that child writes to stderr.
    EXPECT_EXIT(sdlCreateSurface(1 << 30, 1 << 30, 0), testing::ExitedWithCode(1),
                "^CreateRGBSurface failed: .*\n");
}

TEST(SdlLock, PlainSoftwareSurfaceIsNeverLocked)
{
    SDL_Surface* s = sdlCreateSurface(8, 8, 0);
    sdlLock(s);
    EXPECT_EQ(s->locked, 0u);
    sdlUnlock(s);
    SDL_FreeSurface(s);
}

TEST(SdlLock, RleSurfaceIsLockedAndUnlocked)
{
    SDL_Surface* s = sdlCreateSurface(8, 8, 0);
    SDL_SetColorKey(s, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0);
    SDL_Surface* scratch = sdlCreateSurface(8, 8, 0);
    SDL_BlitSurface(s, nullptr, scratch, nullptr);  // the first blit RLE-encodes it
    SDL_FreeSurface(scratch);
    ASSERT_TRUE(SDL_MUSTLOCK(s));
    sdlLock(s);
    EXPECT_EQ(s->locked, 1u);
    sdlUnlock(s);
    EXPECT_EQ(s->locked, 0u);
    SDL_FreeSurface(s);
}

TEST(SdlClearEvents, DropsTheOldestSixtyFourOnly)
{
    // One call drops at most 64 events, so a second one is needed for a longer queue left by
    // earlier tests.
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
        // Events 0 to 63 are gone, so the first one left is number 64, and 100 - 64 = 36 remain in
        // their old order.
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
    // The button press queued before the quit request and the key press queued after it are both
    // gone.
    ASSERT_EQ(SDL_PollEvent(&e), 1);
    EXPECT_EQ(e.type, SDL_QUIT);
    EXPECT_EQ(SDL_PollEvent(&e), 0);
}
