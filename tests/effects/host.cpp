// The effect tests' host: SDL with dummy drivers and the 320x240x16 screen, an SDL_Flip that
// keeps each presented frame, an sdlRotoZoom (and its form over a background) that
// records its arguments before drawing; these stand in for the surface tools' own entry points.
#include "host.h"
#include "sdltools.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {
std::vector<Pixels> frames;
std::vector<RotoZoomCall> calls;
} // namespace

Pixels pixelsOf(SDL_Surface* s)
{
    Pixels pixels;
    for (int y = 0; y < s->h; ++y) {
        const Uint16* row = static_cast<const Uint16*>(s->pixels) + y * (s->pitch / 2);
        pixels.insert(pixels.end(), row, row + s->w);
    }
    return pixels;
}

void resetRecords()
{
    frames.clear();
    calls.clear();
}

const std::vector<Pixels>& presentedFrames()
{
    return frames;
}

const std::vector<RotoZoomCall>& rotoZoomCalls()
{
    return calls;
}

// Found before libSDL's by the plug-ins, since this executable exports its symbols.
extern "C" int SDL_Flip(SDL_Surface* screen)
{
    static auto real = reinterpret_cast<int (*)(SDL_Surface*)>(dlsym(RTLD_NEXT, "SDL_Flip"));
    frames.push_back(pixelsOf(screen));
    return real(screen);
}

void sdlRotoZoom(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle, int keepBackground)
{
    calls.push_back({src, dst, zoom, angle, keepBackground, nullptr});
    sdlRotoZoomCore(src, dst, zoom, angle, keepBackground);
}

void sdlRotoZoomOver(SDL_Surface* src, SDL_Surface* background, SDL_Surface* dst, float zoom,
                     float angle)
{
    calls.push_back({src, dst, zoom, angle, 1, background});
    sdlRotoZoomOverCore(src, background, dst, zoom, angle);
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) < 0
        || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE)) {
        fprintf(stderr, "test set-up failed: %s\n", SDL_GetError());
        return 1;
    }
    const int result = RUN_ALL_TESTS();
    SDL_Quit();
    return result;
}
