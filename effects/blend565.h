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

// Eight pixels, or eight values of one channel, in 16-bit lanes.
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

} // namespace blend565

// out = newRow blended onto (oldRow blended onto out), with SDL's per-surface alpha arithmetic
// at oldAlpha and newAlpha, both below 255 (255 is a plain copy: the caller copies instead).
inline void crossFadeRow565(const Uint16* oldRow, const Uint16* newRow, Uint16* out, int width,
                            Uint8 oldAlpha, Uint8 newAlpha)
{
    using namespace blend565;
    const int16_t ao = oldAlpha >> 3, an = newAlpha >> 3;
    const Channel8 aOld = {ao, ao, ao, ao, ao, ao, ao, ao};
    const Channel8 aNew = {an, an, an, an, an, an, an, an};
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        Pixels8 o, n, d;
        std::memcpy(&o, oldRow + x, sizeof o);
        std::memcpy(&n, newRow + x, sizeof n);
        std::memcpy(&d, out + x, sizeof d);
        const Channels co = split(o), cn = split(n), cd = split(d);
        const Channels mid{mix(co.r, cd.r, aOld), mix(co.g, cd.g, aOld), mix(co.b, cd.b, aOld)};
        d = join({mix(cn.r, mid.r, aNew), mix(cn.g, mid.g, aNew), mix(cn.b, mid.b, aNew)});
        std::memcpy(out + x, &d, sizeof d);
    }
    for (; x < width; ++x)
        out[x] = blendSurfaceAlpha565(newRow[x], blendSurfaceAlpha565(oldRow[x], out[x], oldAlpha),
                                      newAlpha);
}

// True when SDL would blit both frames onto the screen with its 5-6-5 per-surface alpha
// blend (or, at alpha 255, a copy), whole frame onto whole screen; otherwise leave it to SDL.
inline bool fadesIn565(const SDL_Surface* screen, const SDL_Surface* oldFrame,
                       const SDL_Surface* newFrame)
{
    auto is565 = [](const SDL_Surface* s) {
        const SDL_PixelFormat* f = s->format;
        return f->BitsPerPixel == 16 && f->BytesPerPixel == 2 && f->Rmask == 0xf800
            && f->Gmask == 0x07e0 && f->Bmask == 0x001f && f->Amask == 0 && !s->locked
            && !SDL_MUSTLOCK(s);
    };
    auto fits = [&](const SDL_Surface* frame) {
        return is565(frame) && frame->w == screen->w && frame->h == screen->h
            && (frame->flags & SDL_SRCALPHA) && !(frame->flags & SDL_SRCCOLORKEY) && frame != screen;
    };
    const SDL_Rect& clip = screen->clip_rect;
    return is565(screen) && fits(oldFrame) && fits(newFrame) && clip.x == 0 && clip.y == 0
        && clip.w == screen->w && clip.h == screen->h;
}

// The cross-fade's frame when fadesIn565 holds: the same pixels as SDL's two blits.
inline void crossFade565(SDL_Surface* screen, const SDL_Surface* oldFrame,
                         const SDL_Surface* newFrame)
{
    const Uint8 oldAlpha = oldFrame->format->alpha, newAlpha = newFrame->format->alpha;
    for (int y = 0; y < screen->h; ++y) {
        Uint16* out = reinterpret_cast<Uint16*>(static_cast<Uint8*>(screen->pixels) + y * screen->pitch);
        const Uint16* o = reinterpret_cast<const Uint16*>(
            static_cast<const Uint8*>(oldFrame->pixels) + y * oldFrame->pitch);
        const Uint16* n = reinterpret_cast<const Uint16*>(
            static_cast<const Uint8*>(newFrame->pixels) + y * newFrame->pitch);
        if (newAlpha == 255)
            std::memcpy(out, n, size_t(screen->w) * sizeof(Uint16));
        else if (oldAlpha == 255) {
            std::memcpy(out, o, size_t(screen->w) * sizeof(Uint16));
            for (int x = 0; newAlpha >= 8 && x < screen->w; ++x)
                out[x] = blendSurfaceAlpha565(n[x], out[x], newAlpha);
        } else
            crossFadeRow565(o, n, out, screen->w, oldAlpha, newAlpha);
    }
}

#endif
