// The effect tests' host: what the plug-ins presented (framerecorder.h) and what they asked
// sdlRotoZoom for.
#ifndef DOVA_TEST_EFFECTS_HOST_H
#define DOVA_TEST_EFFECTS_HOST_H

#include "framerecorder.h"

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

// Forgets every presented frame and every sdlRotoZoom call.
void resetRecords();
// The sdlRotoZoom calls since the last reset.
const std::vector<RotoZoomCall>& rotoZoomCalls();

#endif
