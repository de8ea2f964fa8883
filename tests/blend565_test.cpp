// The cross-fade's arithmetic against SDL's own per-surface alpha blit on 5-6-5 pixels:
// every alpha, millions of random pixel pairs, whole rows and ragged ones.
#include "blend565.h"

#include <gtest/gtest.h>
#include <random>

namespace {

SDL_Surface* random565(std::mt19937& random, int w, int h)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<Uint16*>(s->pixels)[y * (s->pitch / 2) + x] = Uint16(random());
    return s;
}

Uint16 at(SDL_Surface* s, int x, int y)
{
    return static_cast<Uint16*>(s->pixels)[y * (s->pitch / 2) + x];
}

} // namespace

// SDL picks its blitter by width, alignment and alpha (128 and 255 have their own), so both
// a whole 320x240 frame and a 317-wide part at an odd column are blitted at every alpha:
// 256 x (76,800 + 4,755) pairs.
TEST(Blend565, EqualsSdlsPerSurfaceAlphaBlitAtEveryAlpha)
{
    std::mt19937 random(565);
    SDL_Surface* src = random565(random, 320, 240);
    SDL_Surface* dst = random565(random, 320, 240);
    SDL_Surface* before = random565(random, 320, 240);
    const SDL_Rect parts[] = {{0, 0, 320, 240}, {3, 7, 317, 15}};
    for (int alpha = 0; alpha <= 255; ++alpha) {
        SDL_SetAlpha(src, SDL_SRCALPHA, Uint8(alpha));
        for (SDL_Rect part : parts) {
            for (int y = 0; y < 240; ++y)
                for (int x = 0; x < 320; ++x)
                    static_cast<Uint16*>(src->pixels)[y * (src->pitch / 2) + x] = Uint16(random());
            SDL_BlitSurface(dst, nullptr, before, nullptr);
            SDL_Rect to = part;
            SDL_BlitSurface(src, &part, dst, &to);
            int wrong = 0;
            for (int y = part.y; y < part.y + part.h; ++y)
                for (int x = part.x; x < part.x + part.w; ++x)
                    wrong += at(dst, x, y) != blendSurfaceAlpha565(at(src, x, y), at(before, x, y), Uint8(alpha));
            ASSERT_EQ(wrong, 0) << "alpha " << alpha << ", " << part.w << " wide";
        }
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    SDL_FreeSurface(before);
}

// The one-pass row (eight pixels at a time, then one by one) against the two blends one after
// the other, for every pair of alphas below 255, on a 37-pixel row.
TEST(Blend565, CrossFadeRowEqualsTwoBlends)
{
    std::mt19937 random(56565);
    const int width = 37;
    Uint16 oldRow[width], newRow[width], screen[width], got[width];
    for (int oldAlpha = 0; oldAlpha < 255; ++oldAlpha)
        for (int newAlpha = 0; newAlpha < 255; ++newAlpha) {
            for (int x = 0; x < width; ++x) {
                oldRow[x] = Uint16(random());
                newRow[x] = Uint16(random());
                got[x] = screen[x] = Uint16(random());
            }
            crossFadeRow565(oldRow, newRow, got, width, Uint8(oldAlpha), Uint8(newAlpha));
            for (int x = 0; x < width; ++x) {
                const Uint16 mid = blendSurfaceAlpha565(oldRow[x], screen[x], Uint8(oldAlpha));
                ASSERT_EQ(got[x], blendSurfaceAlpha565(newRow[x], mid, Uint8(newAlpha)))
                    << "alphas " << oldAlpha << ", " << newAlpha << " at " << x;
            }
        }
}
