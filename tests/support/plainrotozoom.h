// The rotating zoom as first written, one bounds test per pixel: the reference the tests hold
// sdlRotoZoom to and the baseline its benchmark counts against.
#ifndef DOVA_PLAINROTOZOOM_H
#define DOVA_PLAINROTOZOOM_H

#include <SDL.h>

#include <cmath>
#include <cstdint>

// Same contract as sdlRotoZoom on 16-bit surfaces. Not inlined, so callgrind can count it
// alone. 32-bit wrap-around done unsigned.
__attribute__((noinline)) inline void plainRotoZoom(SDL_Surface* src, SDL_Surface* dst, float zoom,
                                                    float angle, int keep)
{
    const uint32_t s = uint32_t(int32_t(std::sin(double(angle)) * 65536.0 / double(zoom)));
    const uint32_t c = uint32_t(int32_t(std::cos(double(angle)) * 65536.0 / double(zoom)));
    uint32_t x0 = (uint32_t(src->w) << 15) - uint32_t(dst->w >> 1) * (c + s);
    uint32_t y0 = (uint32_t(src->h) << 15) - uint32_t(dst->h >> 1) * (c - s);
    const Uint16* in = static_cast<const Uint16*>(src->pixels);
    Uint16* out = static_cast<Uint16*>(dst->pixels);
    // Sizes in locals: a Uint16 store could alias the surfaces' Uint16 pitch otherwise.
    const int srcW = src->w, srcH = src->h, srcStride = src->pitch / 2;
    const int dstW = dst->w, dstH = dst->h, dstStride = dst->pitch / 2;
    for (int y = 0; y < dstH; ++y, out += dstStride) {
        uint32_t u = x0, v = y0;
        for (int x = 0; x < dstW; ++x) {
            const int sx = int32_t(u) >> 16, sy = int32_t(v) >> 16;
            if (sx >= 0 && sx < srcW && sy >= 0 && sy < srcH)
                out[x] = in[sy * srcStride + sx];
            else if (!keep)
                out[x] = 0;
            u += c;
            v -= s;
        }
        x0 += s;
        y0 += c;
    }
}

#endif
