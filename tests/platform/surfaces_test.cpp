// Surface creation in the screen's format and conditional locking.
#include "surfaces.h"
#include "testsupport.h"

#include <gtest/gtest.h>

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
