// The rotating zoom offered to plug-ins: a picture scaled and turned about its centre.
#ifndef DOVA_ROTOZOOM_H
#define DOVA_ROTOZOOM_H

#include <SDL.h>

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
// The two entry points are the host's services (hostservices.cpp); a host of its own (the
// effect tests' recorders) puts functions of its own under those names and calls these.
void sdlRotoZoomCore(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle,
                     int keepBackground);
void sdlRotoZoomOverCore(SDL_Surface* src, SDL_Surface* background, SDL_Surface* dst,
                         float zoom, float angle);

#endif
