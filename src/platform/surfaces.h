// Off-screen surfaces in the screen's format, and the surface locks every drawing part uses.
#ifndef DOVA_SURFACES_H
#define DOVA_SURFACES_H

#include <SDL.h>

// A width x height software surface in the screen's depth and masks; never null.
// Ends the program with status 1 and a message when SDL cannot make it. The third
// argument is accepted and ignored on purpose: callers pass 0 (the picture scaler 1) and get
// the same surface either way, so dropping it would only churn the call sites. The caller
// frees the surface with SDL_FreeSurface.
SDL_Surface* sdlCreateSurface(int width, int height, int unused);
// The same in the depth and masks of format, for code that is handed the screen's format.
SDL_Surface* sdlCreateSurfaceIn(const SDL_PixelFormat* format, int width, int height);

// Lock / unlock only when SDL_MUSTLOCK says the surface needs it. Host services for plug-ins
// (host/hostservices.cpp exports them under C names too).
void sdlLock(SDL_Surface* surface);
void sdlUnlock(SDL_Surface* surface);

#endif
