// The cross-fade's arithmetic against SDL's own per-surface alpha blit on 5-6-5 pixels:
// every alpha, millions of random pixel pairs, whole rows and ragged ones.
#include "blend565.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>
#include <vector>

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

namespace {

typedef void (*CrossFadeRow)(const Uint16*, const Uint16*, Uint16*, int, Uint8, Uint8);
typedef void (*BlendRow)(const Uint16*, const Uint16*, Uint16*, int, Uint8);

// Both forms are built on every target, whichever one the cross-fade picks there.
const struct {
    const char* name;
    CrossFadeRow crossFade;
    BlendRow blend;
} kForms[] = {
    {"vector lanes", crossFadeRowVector565, blendRowVector565},
    {"two pixels a word", crossFadeRowWords565, blendRowWords565},
};

// A row's length and where each of its three rows starts, in pixels past a 4-byte boundary:
// pairs, an odd first pixel, rows that never line up, and the shortest rows.
struct RowCase {
    int width, oldAt, newAt, outAt;
};
const RowCase kRows[] = {{37, 0, 0, 0}, {36, 1, 1, 1}, {35, 0, 1, 0}, {33, 0, 0, 1},
                         {2, 1, 1, 1}, {1, 0, 0, 0}, {0, 1, 1, 1}};

// Every alpha for the first row; for the others, those at the edges of SDL's steps of 8.
std::vector<int> alphasFor(size_t row)
{
    std::vector<int> all(255);
    for (int a = 0; a < 255; ++a)
        all[size_t(a)] = a;
    return row == 0 ? all : std::vector<int>{0, 7, 8, 15, 127, 128, 129, 247, 248, 254};
}

} // namespace

// The fast rows against the plain pixel blend (old frame, then new frame, or one frame alone)
// for pairs of alphas below 255, over rows of every alignment.
TEST(Blend565, FastRowsEqualThePlainBlend)
{
    std::mt19937 random(56565);
    alignas(4) Uint16 oldRow[40], newRow[40], screen[40], got[40], want[40];
    for (const auto& form : kForms)
        for (size_t r = 0; r < sizeof kRows / sizeof kRows[0]; ++r) {
            const RowCase& c = kRows[r];
            const Uint16* o = oldRow + c.oldAt;
            const Uint16* n = newRow + c.newAt;
            for (int oldAlpha : alphasFor(r))
                for (int newAlpha : alphasFor(r)) {
                    for (int x = 0; x < 40; ++x) {
                        oldRow[x] = Uint16(random());
                        newRow[x] = Uint16(random());
                        screen[x] = Uint16(random());
                    }
                    std::copy(screen, screen + 40, got);
                    form.crossFade(o, n, got + c.outAt, c.width, Uint8(oldAlpha), Uint8(newAlpha));
                    std::copy(screen, screen + 40, want);
                    for (int x = 0; x < c.width; ++x) {
                        Uint16& d = want[c.outAt + x];
                        d = blendSurfaceAlpha565(n[x], blendSurfaceAlpha565(o[x], d, Uint8(oldAlpha)),
                                                 Uint8(newAlpha));
                    }
                    ASSERT_TRUE(std::equal(got, got + 40, want))
                        << form.name << ", cross-fade at " << oldAlpha << ", " << newAlpha
                        << ", row case " << r;
                    form.blend(n, o, got + c.outAt, c.width, Uint8(newAlpha));
                    for (int x = 0; x < c.width; ++x)
                        want[c.outAt + x] = blendSurfaceAlpha565(n[x], o[x], Uint8(newAlpha));
                    ASSERT_TRUE(std::equal(got, got + 40, want))
                        << form.name << ", one frame at " << newAlpha << ", row case " << r;
                }
        }
}

// A framebuffer's screen must be locked: the one-pass form still takes it (the plug-in locks
// it around that pass), while frames that need a lock, or any locked surface, go to SDL.
TEST(Blend565, OnePassTakesAScreenThatMustBeLocked)
{
    std::mt19937 random(565);
    SDL_Surface* screen = random565(random, 320, 240);
    SDL_Surface* oldFrame = random565(random, 320, 240);
    SDL_Surface* newFrame = random565(random, 320, 240);
    SDL_SetAlpha(oldFrame, SDL_SRCALPHA, 100);
    SDL_SetAlpha(newFrame, SDL_SRCALPHA, 155);
    EXPECT_TRUE(fadesIn565(screen, oldFrame, newFrame));
    screen->flags |= SDL_HWSURFACE;
    ASSERT_TRUE(SDL_MUSTLOCK(screen));
    EXPECT_TRUE(fadesIn565(screen, oldFrame, newFrame));
    screen->locked = 1;
    EXPECT_FALSE(fadesIn565(screen, oldFrame, newFrame));
    screen->locked = 0;
    screen->flags &= ~SDL_HWSURFACE;
    newFrame->flags |= SDL_HWSURFACE;
    EXPECT_FALSE(fadesIn565(screen, oldFrame, newFrame));
    newFrame->flags &= ~SDL_HWSURFACE;
    for (SDL_Surface* s : {screen, oldFrame, newFrame})
        SDL_FreeSurface(s);
}
