// Rotating zoom: the worked pictures, the degenerate zooms, and bit-identity of the clipped
// spans with the plain per-pixel form.
#include "plainrotozoom.h"
#include "sdltools.h"
#include "testsupport.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <tuple>

namespace {

SDL_Surface* surface(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

// Every pixel distinct enough to tell which source pixel landed where, never 0.
Uint16 sourceValue(int x, int y)
{
    return Uint16(1 + x + y * 331);
}

SDL_Surface* patterned(int w, int h)
{
    SDL_Surface* s = surface(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            putPixel(s, x, y, sourceValue(x, y));
    return s;
}

void fill(SDL_Surface* s, Uint16 value)
{
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            putPixel(s, x, y, value);
}

// Number of pixels where a and b differ (same size assumed).
int differing(SDL_Surface* a, SDL_Surface* b)
{
    int count = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            count += pixelAt(a, x, y) != pixelAt(b, x, y);
    return count;
}

struct Screens {
    SDL_Surface* src = patterned(320, 240);
    SDL_Surface* dst = surface(320, 240);
    ~Screens()
    {
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    }
};

} // namespace

TEST(SdlRotoZoom, ZoomOneAngleZeroCopies)
{
    for (auto [w, h] : {std::pair{320, 240}, {37, 23}}) {
        SDL_Surface* src = patterned(w, h);
        SDL_Surface* dst = surface(w, h);
        fill(dst, 0x1111);
        sdlRotoZoom(src, dst, 1.0f, 0.0f, 0);
        EXPECT_EQ(differing(src, dst), 0) << w << "x" << h;
        SDL_FreeSurface(src);
        SDL_FreeSurface(dst);
    }
}

TEST(SdlRotoZoom, ZoomTwoShowsTheCentreQuarter)
{
    Screens t;
    sdlRotoZoom(t.src, t.dst, 2.0f, 0.0f, 0);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(pixelAt(t.dst, x, y), sourceValue(80 + x / 2, 60 + y / 2)) << x << "," << y;
}

TEST(SdlRotoZoom, ZoomHalfDrawsInTheMiddleOverBlackOrKeptBackground)
{
    Screens t;
    for (int keep : {0, 1}) {
        fill(t.dst, 0x1234);
        sdlRotoZoom(t.src, t.dst, 0.5f, 0.0f, keep);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = x >= 80 && x < 240 && y >= 60 && y < 180;
                const Uint16 want = inside ? sourceValue((x - 80) * 2, (y - 60) * 2)
                                           : Uint16(keep ? 0x1234 : 0);
                ASSERT_EQ(pixelAt(t.dst, x, y), want) << x << "," << y << " keep " << keep;
            }
    }
}

TEST(SdlRotoZoom, QuarterTurnLandsTheCentreOffTheScreenCentre)
{
    Screens t;
    sdlRotoZoom(t.src, t.dst, 1.0f, float(M_PI / 2), 0);
    EXPECT_EQ(pixelAt(t.dst, 120, 160), sourceValue(160, 120));
    // Clockwise: one step right on the screen is one source row up.
    EXPECT_EQ(pixelAt(t.dst, 121, 160), sourceValue(160, 119));
    EXPECT_EQ(pixelAt(t.dst, 120, 161), sourceValue(160, 120)) << "s is 65535: row 161 lags";
    EXPECT_EQ(pixelAt(t.dst, 120, 162), sourceValue(161, 120));
}

// A zoom with nothing to show: all background, black or kept, and no read of src.
TEST(SdlRotoZoom, DegenerateZoomsDrawNothingOfTheSource)
{
    Screens t;
    const float zooms[] = {0.0f, -0.01f, -1.0f, NAN, 1e-6f, 1e-9f};
    const float angles[] = {0.0f, 1.0f, 3.141593f, NAN};
    for (float zoom : zooms)
        for (float angle : angles)
            for (int keep : {0, 1}) {
                fill(t.dst, 0x4321);
                sdlRotoZoom(t.src, t.dst, zoom, angle, keep);
                const Uint16 want = keep ? 0x4321 : 0;
                int wrong = 0;
                for (int y = 0; y < 240; ++y)
                    for (int x = 0; x < 320; ++x)
                        wrong += pixelAt(t.dst, x, y) != want;
                EXPECT_EQ(wrong, 0) << "zoom " << zoom << " angle " << angle << " keep " << keep;
            }
}

// A background SDL would not copy pixel for pixel (another size, a colour key) is left to
// SDL's blit, then the turned picture drawn over it.
TEST(SdlRotoZoom, OverABackgroundSdlMustBlit)
{
    Screens t;
    SDL_Surface* small = patterned(100, 50);
    SDL_Surface* keyed = patterned(320, 240);
    SDL_SetColorKey(keyed, SDL_SRCCOLORKEY, sourceValue(5, 5));
    SDL_Surface* want = surface(320, 240);
    for (SDL_Surface* background : {small, keyed}) {
        fill(t.dst, 0x2222);
        fill(want, 0x2222);
        sdlRotoZoomOver(t.src, background, t.dst, 0.7f, 0.4f);
        SDL_BlitSurface(background, nullptr, want, nullptr);
        plainRotoZoom(t.src, want, 0.7f, 0.4f, 1);
        EXPECT_EQ(differing(t.dst, want), 0) << background->w << "x" << background->h;
    }
    SDL_FreeSurface(small);
    SDL_FreeSurface(keyed);
    SDL_FreeSurface(want);
}

TEST(SdlRotoZoom, OtherDepthsAreLeftAlone)
{
    SDL_Surface* src = patterned(8, 8);
    SDL_Surface* dst = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 8, 0, 0, 0, 0);
    memset(dst->pixels, 7, size_t(dst->pitch) * 8);
    sdlRotoZoom(src, dst, 1.0f, 0.0f, 0);
    sdlRotoZoom(src, dst, 0.0f, 0.0f, 0);
    EXPECT_EQ(static_cast<Uint8*>(dst->pixels)[0], 7);
    EXPECT_EQ(static_cast<Uint8*>(dst->pixels)[63], 7);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
}

// The clipped spans give the very pixels of the per-pixel form: random zooms 0.01..4 (log
// scale) plus tiny ones whose positions wrap around 32 bits, any angle and the square turns,
// odd and unequal sizes, a source over 2^15 rows tall; alone and over a background.
TEST(SdlRotoZoom, SpansMatchThePerPixelFormBitForBit)
{
    const std::pair<int, int> sizes[][2] = {
        {{320, 240}, {320, 240}}, {{37, 23}, {41, 29}}, {{41, 29}, {37, 23}},
        {{1, 1}, {7, 5}}, {{9, 1}, {3, 11}}, {{200, 90}, {101, 151}}, {{4, 40000}, {2, 4}}};
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> logZoom(std::log(0.01f), std::log(4.0f));
    std::uniform_real_distribution<float> anyAngle(-7.0f, 7.0f);
    const float tinyZooms[] = {0.009f, 0.004f, 0.001f, 0.0003f, 0.0001f, 0.00004f};
    // Zoom near 1 with almost no turn, where neighbouring source pixels are copied in runs.
    const std::pair<float, float> nearOne[] = {{1.0f, 0.0f},      {0.999f, 0.00628f},
                                               {0.9999f, -0.001f}, {0.95f, 6.2800f},
                                               {0.94f, 0.0f},      {1.001f, 0.0f}};
    // Tiny zooms at turns where one axis barely moves along a row while the other wraps round.
    const std::pair<float, float> tinyTurns[] = {
        {0.001f, 0.0f},       {0.001f, float(M_PI / 2)}, {0.001f, 0.00628f},
        {0.0003f, float(M_PI)}, {0.002f, -float(M_PI / 2)}, {0.001f, 6.2768f},
        {0.00004f, 0.0f}};
    for (const auto& size : sizes) {
        SDL_Surface* src = patterned(size[0].first, size[0].second);
        SDL_Surface* got = surface(size[1].first, size[1].second);
        SDL_Surface* want = surface(size[1].first, size[1].second);
        SDL_Surface* background = surface(size[1].first, size[1].second);
        fill(background, 0x0F0F);
        for (int i = 0; i < 73; ++i) {
            float zoom = i < 6 ? tinyZooms[i] : std::exp(logZoom(random));
            float angle = i % 10 == 7 ? float(i / 10) * float(M_PI / 2) : anyAngle(random);
            if (i >= 66)
                std::tie(zoom, angle) = tinyTurns[i - 66];
            else if (i >= 60)
                std::tie(zoom, angle) = nearOne[i - 60];
            for (int keep : {0, 1}) {
                fill(got, 0x5A5A);
                fill(want, 0x5A5A);
                sdlRotoZoom(src, got, zoom, angle, keep);
                plainRotoZoom(src, want, zoom, angle, keep);
                ASSERT_EQ(differing(got, want), 0)
                    << "zoom " << zoom << " angle " << angle << " keep " << keep << " src "
                    << src->w << "x" << src->h << " dst " << got->w << "x" << got->h;
            }
            // Over a background: as the background blitted whole, then the turned picture.
            fill(got, 0x5A5A);
            fill(want, 0x5A5A);
            sdlRotoZoomOver(src, background, got, zoom, angle);
            SDL_BlitSurface(background, nullptr, want, nullptr);
            plainRotoZoom(src, want, zoom, angle, 1);
            ASSERT_EQ(differing(got, want), 0) << "over, zoom " << zoom << " angle " << angle;
        }
        SDL_FreeSurface(src);
        SDL_FreeSurface(got);
        SDL_FreeSurface(want);
        SDL_FreeSurface(background);
    }
}
