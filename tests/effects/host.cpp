// The effect tests' host: SDL with dummy drivers and the 320x240x16 screen, and an sdlRotoZoom
// (and its form over a background) that records its arguments before drawing, in place of the
// surface tools' own entry points. The tests' SDL_Flip stand-in records the frames.
#include "host.h"
#include "sdltools.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {
std::vector<RotoZoomCall> calls;
} // namespace

void resetRecords()
{
    clearFrames();
    calls.clear();
}

const std::vector<RotoZoomCall>& rotoZoomCalls()
{
    return calls;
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
