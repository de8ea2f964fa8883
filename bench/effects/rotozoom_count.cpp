// Calls sdlRotoZoom a given number of times on 320x240x16, for counting its instructions per
// destination pixel under callgrind (count_rotozoom.sh). Arguments: calls, keepBackground,
// "plain" for the per-pixel form (the baseline) or anything else for sdlRotoZoom, zoom, angle.
#include "sdltools.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// One bounds test per pixel, as the rotating zoom was first written.
__attribute__((noinline)) void plainRotoZoom(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle, int keep)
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

} // namespace

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? atoi(argv[1]) : 10;
    const int keepBackground = argc > 2 ? atoi(argv[2]) : 1;
    const bool plain = argc > 3 && strcmp(argv[3], "plain") == 0;
    const float zoom = argc > 4 ? float(atof(argv[4])) : 0.5f;
    const float angle = argc > 5 ? float(atof(argv[5])) : 1.0f;
    SDL_Surface* src = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x1F, 0);
    SDL_Surface* dst = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x1F, 0);
    if (!src || !dst)
        return 1;
    for (int i = 0; i < calls; ++i) {
        if (plain)
            plainRotoZoom(src, dst, zoom, angle, keepBackground);
        else
            sdlRotoZoom(src, dst, zoom, angle, keepBackground);
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    return 0;
}
