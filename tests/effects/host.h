// The effect tests' host: what the plug-ins presented and what they asked sdlRotoZoom for.
#ifndef DOVA_TEST_EFFECTS_HOST_H
#define DOVA_TEST_EFFECTS_HOST_H

#include <SDL.h>
#include <vector>

struct RotoZoomCall {
    SDL_Surface* src;
    SDL_Surface* dst;
    float zoom;
    float angle;
    int keepBackground;
    SDL_Surface* background; // sdlRotoZoomOver's; null for sdlRotoZoom
};

// A surface's pixels, row after row without the pitch padding.
using Pixels = std::vector<Uint16>;
Pixels pixelsOf(SDL_Surface* s);

// Forgets every presented frame and every sdlRotoZoom call.
void resetRecords();
// The screen as it was at each SDL_Flip since the last reset.
const std::vector<Pixels>& presentedFrames();
const std::vector<RotoZoomCall>& rotoZoomCalls();

#endif
