// Surface helpers shared by every drawing part of the program and by the plug-ins.
#ifndef DOVA_SDLTOOLS_H
#define DOVA_SDLTOOLS_H

#include <SDL.h>

// A width x height software surface in the screen's depth and masks; never null.
// Ends the program with status 1 and a message when SDL cannot make it. The third
// argument is accepted and ignored on purpose: callers pass 0 (the picture scaler 1) and get
// the same surface either way, so dropping it would only churn the call sites. The caller
// frees the surface with SDL_FreeSurface.
SDL_Surface* sdlCreateSurface(int width, int height, int unused);
// The same in the depth and masks of format, for code that is handed the screen's format.
SDL_Surface* sdlCreateSurfaceIn(const SDL_PixelFormat* format, int width, int height);

// Lock / unlock only when SDL_MUSTLOCK says the surface needs it. Host services for plug-ins.
void sdlLock(SDL_Surface* surface);
void sdlUnlock(SDL_Surface* surface);

// Drops up to the 64 oldest queued events; any beyond stay queued, and so does SDL's quit
// request (a termination signal), which is never dropped.
void sdlClearEvents();

// True when SDL's quit request waits in the queue; it stays there.
bool sdlQuitWaiting();

// How long a screen that stands still sleeps between looks at the event queue. Every wake-up
// costs, so not SDL_WaitEvent's 10 ms; a press waits at most this, under a frame at 30 fps.
const Uint32 kIdlePollMs = 20;

// Draws src onto dst scaled by zoom and turned clockwise by angle (radians) about the
// centre, nearest pixel. Both surfaces 16-bit in one format, locked by the caller if
// needed (other depths: nothing is touched). keepBackground 0 blacks out dst pixels whose
// sample lies outside src. A zoom of 0 or below, NaN, or so small that the 16.16 steps
// overflow 32 bits (below about 1/32768) draws nothing of src: dst is then all background.
// Reads only pixels inside src, whatever the zoom and angle. Host service for plug-ins.
void sdlRotoZoom(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle, int keepBackground);

// The same turned picture over a background: the pixels of dst are exactly those of
// SDL_BlitSurface(background, NULL, dst, NULL) followed by sdlRotoZoom(src, dst, zoom,
// angle, 1), but each pixel is written once when background is a plain copy of dst's size
// and format. Host service for plug-ins.
void sdlRotoZoomOver(SDL_Surface* src, SDL_Surface* background, SDL_Surface* dst, float zoom,
                     float angle);

// The drawing behind sdlRotoZoom and sdlRotoZoomOver, which only pass their arguments on.
// The two entry points sit in an object file of their own (sdlrotozoom.cpp), so that a
// program can put functions of its own under those names, in front of these.
void sdlRotoZoomCore(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle,
                     int keepBackground);
void sdlRotoZoomOverCore(SDL_Surface* src, SDL_Surface* background, SDL_Surface* dst,
                         float zoom, float angle);

#endif
