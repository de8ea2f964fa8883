// SDL 1.2's per-surface alpha blit of 5-6-5 pixels, to the bit, and the cross-fade's frame
// (old frame, then new frame, blended onto the screen) done in one pass with it.
#ifndef DOVA_BLEND565_H
#define DOVA_BLEND565_H

#include <SDL.h>
#include <cstdint>
#include <cstring>

// What SDL_BlitSurface leaves in d when it blits s with per-surface alpha onto a 5-6-5
// surface of the same format: a copy at 255, else each channel moves by
// floor((s - d) * (alpha >> 3) / 32). (SDL's own form: spread green to the high half, one
// multiply for all three; its average at 128 and its vector forms give the same bits.)
inline Uint16 blendSurfaceAlpha565(Uint16 s, Uint16 d, Uint8 alpha)
{
    if (alpha == 255)
        return s;
    const uint32_t a = alpha >> 3;
    uint32_t s32 = (s | uint32_t(s) << 16) & 0x07e0f81fu;
    uint32_t d32 = (d | uint32_t(d) << 16) & 0x07e0f81fu;
    d32 += (s32 - d32) * a >> 5;
    d32 &= 0x07e0f81fu;
    return Uint16(d32 | d32 >> 16);
}

namespace blend565 {

// Eight pixels, or eight values of one channel, in 16-bit lanes: the form for targets with
// 128-bit vectors. Without them the compiler lowers it to scalar code, 9 M ARM instructions
// a frame.
typedef uint16_t Pixels8 __attribute__((vector_size(16)));
typedef int16_t Channel8 __attribute__((vector_size(16)));

// d + floor((s - d) * a / 32) per lane: channels are at most 63 and a at most 31, so the
// product fits 16 signed bits and the arithmetic shift floors.
inline Channel8 mix(Channel8 s, Channel8 d, Channel8 a)
{
    return d + (((s - d) * a) >> 5);
}

struct Channels {
    Channel8 r, g, b;
};

inline Channels split(Pixels8 p)
{
    return {Channel8(p >> 11), Channel8((p >> 5) & 63), Channel8(p & 31)};
}

inline Pixels8 join(const Channels& c)
{
    return (Pixels8(c.r) << 11) | (Pixels8(c.g) << 5) | Pixels8(c.b);
}

inline Channels mix(const Channels& s, const Channels& d, int16_t alpha)
{
    const int16_t a = alpha >> 3;
    const Channel8 lanes = {a, a, a, a, a, a, a, a};
    return {mix(s.r, d.r, lanes), mix(s.g, d.g, lanes), mix(s.b, d.b, lanes)};
}

// Two pixels in one 32-bit word, the form for cores without SIMD. The pair is spread over two
// words, each with three channels and a gap of at least five bits below each upper one (the
// layout SDL gives a single pixel), so one multiply mixes three channels: the wrap-around of
// a negative difference and the bits the shift drops stay in the gaps, masked off after.
const uint32_t kLowRedBlueHighGreen = 0x07e0f81fu;
const uint32_t kLowGreenHighBlueRed = 0x07c0f83fu; // of the pair shifted right by 5

struct Spread {
    uint32_t lo, hi;
};

inline Spread spread(uint32_t pair)
{
    return {pair & kLowRedBlueHighGreen, (pair >> 5) & kLowGreenHighBlueRed};
}

inline uint32_t join(Spread p)
{
    return p.lo | p.hi << 5;
}

// SDL's blend at a = alpha >> 3 on both words of the pair.
inline Spread mix(Spread s, Spread d, uint32_t a)
{
    return {(d.lo + ((s.lo - d.lo) * a >> 5)) & kLowRedBlueHighGreen,
            (d.hi + ((s.hi - d.hi) * a >> 5)) & kLowGreenHighBlueRed};
}

inline uint32_t loadPair(const Uint16* p)
{
    uint32_t w;
    std::memcpy(&w, __builtin_assume_aligned(p, 4), sizeof w);
    return w;
}

inline void storePair(Uint16* p, uint32_t w)
{
    std::memcpy(__builtin_assume_aligned(p, 4), &w, sizeof w);
}

// Calls pixel(a, b, out) for each column of the rows a, b and out, or pairs(a, b, out, n) for
// the n pixel pairs of a stretch, where the three rows lie alike on 4-byte boundaries so that
// a pair is one aligned load.
template <class Pixel, class Pairs>
inline void byPairs(const Uint16* a, const Uint16* b, Uint16* out, int width, Pixel pixel,
                    Pairs pairs)
{
    const uintptr_t at = uintptr_t(out);
    if (!(((uintptr_t(a) ^ at) | (uintptr_t(b) ^ at)) & 3u)) {
        if ((at & 2u) && width > 0) {
            pixel(a++, b++, out++);
            --width;
        }
        const int n = width / 2;
        pairs(a, b, out, n);
        a += 2 * n, b += 2 * n, out += 2 * n, width -= 2 * n;
    }
    for (; width > 0; --width)
        pixel(a++, b++, out++);
}

inline void crossFadePair(const Uint16* o, const Uint16* n, Uint16* out, uint32_t ao, uint32_t an)
{
    const Spread mid = mix(spread(loadPair(o)), spread(loadPair(out)), ao);
    storePair(out, join(mix(spread(loadPair(n)), mid, an)));
}

// The pairs loops below are kept out of line: inlined beside a row's odd edges, they run out
// of ARM registers and spill (69 instructions per four pixels against 60). Two pairs a step
// halve the loop's own cost.
__attribute__((noinline)) inline void crossFadePairs(const Uint16* o, const Uint16* n,
                                                     Uint16* out, int pairs, uint32_t ao,
                                                     uint32_t an)
{
    for (; pairs >= 2; pairs -= 2, o += 4, n += 4, out += 4) {
        crossFadePair(o, n, out, ao, an);
        crossFadePair(o + 2, n + 2, out + 2, ao, an);
    }
    if (pairs)
        crossFadePair(o, n, out, ao, an);
}

inline void blendPair(const Uint16* s, const Uint16* d, Uint16* out, uint32_t a)
{
    storePair(out, join(mix(spread(loadPair(s)), spread(loadPair(d)), a)));
}

__attribute__((noinline)) inline void blendPairs(const Uint16* s, const Uint16* d, Uint16* out,
                                                 int pairs, uint32_t a)
{
    for (; pairs >= 2; pairs -= 2, s += 4, d += 4, out += 4) {
        blendPair(s, d, out, a);
        blendPair(s + 2, d + 2, out + 2, a);
    }
    if (pairs)
        blendPair(s, d, out, a);
}

} // namespace blend565

// out = newRow blended onto (oldRow blended onto out), with SDL's per-surface alpha arithmetic
// at oldAlpha and newAlpha, both below 255. Eight pixels a step in vector lanes.
inline void crossFadeRowVector565(const Uint16* oldRow, const Uint16* newRow, Uint16* out,
                                  int width, Uint8 oldAlpha, Uint8 newAlpha)
{
    using namespace blend565;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        Pixels8 o, n, d;
        std::memcpy(&o, oldRow + x, sizeof o);
        std::memcpy(&n, newRow + x, sizeof n);
        std::memcpy(&d, out + x, sizeof d);
        d = join(mix(split(n), mix(split(o), split(d), oldAlpha), newAlpha));
        std::memcpy(out + x, &d, sizeof d);
    }
    for (; x < width; ++x)
        out[x] = blendSurfaceAlpha565(newRow[x], blendSurfaceAlpha565(oldRow[x], out[x], oldAlpha),
                                      newAlpha);
}

// The same row two pixels to a 32-bit word.
inline void crossFadeRowWords565(const Uint16* oldRow, const Uint16* newRow, Uint16* out,
                                 int width, Uint8 oldAlpha, Uint8 newAlpha)
{
    using namespace blend565;
    const uint32_t ao = oldAlpha >> 3, an = newAlpha >> 3;
    byPairs(
        oldRow, newRow, out, width,
        [=](const Uint16* o, const Uint16* n, Uint16* d) {
            *d = blendSurfaceAlpha565(*n, blendSurfaceAlpha565(*o, *d, oldAlpha), newAlpha);
        },
        [=](const Uint16* o, const Uint16* n, Uint16* d, int pairs) {
            crossFadePairs(o, n, d, pairs, ao, an);
        });
}

// out = s blended onto d at alpha (below 255), SDL's arithmetic; out may be d. Vector lanes.
inline void blendRowVector565(const Uint16* s, const Uint16* d, Uint16* out, int width,
                              Uint8 alpha)
{
    using namespace blend565;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        Pixels8 sp, dp;
        std::memcpy(&sp, s + x, sizeof sp);
        std::memcpy(&dp, d + x, sizeof dp);
        dp = join(mix(split(sp), split(dp), alpha));
        std::memcpy(out + x, &dp, sizeof dp);
    }
    for (; x < width; ++x)
        out[x] = blendSurfaceAlpha565(s[x], d[x], alpha);
}

// The same row two pixels to a 32-bit word.
inline void blendRowWords565(const Uint16* s, const Uint16* d, Uint16* out, int width,
                             Uint8 alpha)
{
    using namespace blend565;
    const uint32_t a = alpha >> 3;
    byPairs(
        s, d, out, width,
        [=](const Uint16* sp, const Uint16* dp, Uint16* o) { *o = blendSurfaceAlpha565(*sp, *dp, alpha); },
        [=](const Uint16* sp, const Uint16* dp, Uint16* o, int pairs) { blendPairs(sp, dp, o, pairs, a); });
}

// The form that is fast where the code runs: vector lanes on targets with SIMD, which the
// vector extension maps onto; two pixels a word elsewhere (the handheld's ARMv5 core).
inline void crossFadeRow565(const Uint16* oldRow, const Uint16* newRow, Uint16* out, int width,
                            Uint8 oldAlpha, Uint8 newAlpha)
{
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__)
    crossFadeRowVector565(oldRow, newRow, out, width, oldAlpha, newAlpha);
#else
    crossFadeRowWords565(oldRow, newRow, out, width, oldAlpha, newAlpha);
#endif
}

inline void blendRow565(const Uint16* s, const Uint16* d, Uint16* out, int width, Uint8 alpha)
{
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__)
    blendRowVector565(s, d, out, width, alpha);
#else
    blendRowWords565(s, d, out, width, alpha);
#endif
}

// True when SDL would blit both frames onto the screen with its 5-6-5 per-surface alpha
// blend (or, at alpha 255, a copy), whole frame onto whole screen; otherwise leave it to SDL.
// The screen may be one that must be locked (a framebuffer's is): lock it around crossFade565
// after this test, and leave it unlocked for SDL's blits.
inline bool fadesIn565(const SDL_Surface* screen, const SDL_Surface* oldFrame,
                       const SDL_Surface* newFrame)
{
    auto is565 = [](const SDL_Surface* s) {
        const SDL_PixelFormat* f = s->format;
        return f->BitsPerPixel == 16 && f->BytesPerPixel == 2 && f->Rmask == 0xf800
            && f->Gmask == 0x07e0 && f->Bmask == 0x001f && f->Amask == 0 && !s->locked;
    };
    auto fits = [&](const SDL_Surface* frame) {
        return is565(frame) && !SDL_MUSTLOCK(frame) && frame->w == screen->w && frame->h == screen->h
            && (frame->flags & SDL_SRCALPHA) && !(frame->flags & SDL_SRCCOLORKEY) && frame != screen;
    };
    const SDL_Rect& clip = screen->clip_rect;
    return is565(screen) && fits(oldFrame) && fits(newFrame) && clip.x == 0 && clip.y == 0
        && clip.w == screen->w && clip.h == screen->h;
}

// The cross-fade's frame when fadesIn565 holds: the same pixels as SDL's two blits. An alpha
// of 255 copies, and below 8 leaves the screen as it is, so such a side is one copy or none.
inline void crossFade565(SDL_Surface* screen, const SDL_Surface* oldFrame,
                         const SDL_Surface* newFrame)
{
    const Uint8 oldAlpha = oldFrame->format->alpha, newAlpha = newFrame->format->alpha;
    const size_t rowBytes = size_t(screen->w) * sizeof(Uint16);
    for (int y = 0; y < screen->h; ++y) {
        Uint16* out = reinterpret_cast<Uint16*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch);
        const Uint16* o = reinterpret_cast<const Uint16*>(
            static_cast<const Uint8*>(oldFrame->pixels) + y * oldFrame->pitch);
        const Uint16* n = reinterpret_cast<const Uint16*>(
            static_cast<const Uint8*>(newFrame->pixels) + y * newFrame->pitch);
        if (newAlpha == 255)
            std::memcpy(out, n, rowBytes);
        else if (oldAlpha == 255 && newAlpha < 8)
            std::memcpy(out, o, rowBytes);
        else if (oldAlpha == 255)
            blendRow565(n, o, out, screen->w, newAlpha);
        else if (newAlpha < 8)
            blendRow565(o, out, out, screen->w, oldAlpha);
        else
            crossFadeRow565(o, n, out, screen->w, oldAlpha, newAlpha);
    }
}

#endif
