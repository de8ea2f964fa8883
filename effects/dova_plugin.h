// The whole contract between dova and a transition plug-in. Include this and nothing of dova.
//
// A plug-in is a shared object in the run folder's "plugins/" whose name ends in ".so" (any
// letter case). dova loads it for one call and unloads it right after, so it keeps no state
// between transitions (static constructors run at every load). Link it against SDL 1.2
// (and libm if it uses sin/cos); leave the host services below undefined: the loader binds
// them to the running dova executable.
//
// A plug-in may be written in C (C99) or C++; the header declares the same names in both and
// gives the entry points C linkage itself, so a C++ source needs no extern "C" of its own.
// C++ plug-ins may also include "effectloop.h", shipped beside this header, which runs the
// clock loop below and leaves only the frame drawing to the plug-in.
//
// Rules the host relies on:
// - Never read SDL's event queue (SDL_PollEvent, SDL_WaitEvent, SDL_PeepEvents...) and never
//   sleep (SDL_Delay): pluginMustExit() is the only input test, and the clock sets the pace.
// - The host redraws the screen after dova_fade returns, so the last frame need not be exact.
// - Take colour masks and shifts from screen->format (SDL_MapRGB and the like); never assume
//   an RGB order.
//
// Surfaces: screen, oldFrame and newFrame are all 320x240 with 16-bit pixels in the
// screen's format (pixel (x, y) is the Uint16 at y * (pitch / 2) + x). All three belong to
// the host: draw on screen and present each frame with SDL_Flip(screen); read the frames
// and, if you like, change their per-surface alpha; never free or keep any of them.
// On entry screen shows the old picture as the slideshow drew it (caption included),
// oldFrame the old picture on black, newFrame the new picture on black, placed as shown.
#ifndef DOVA_PLUGIN_H
#define DOVA_PLUGIN_H

#include <SDL.h>

// The contract's version, raised whenever it grows; a plug-in needs a host of at least the
// version that brought each service it calls:
//   1 (headers without this macro): the entry points; getPluginTimerValue, pluginMustExit,
//     sdlLock, sdlUnlock and sdlRotoZoom under C++ names.
//   2: the same host services under C names too, for plug-ins written in C.
//   3: sdlRotoZoomOver.
#define DOVA_PLUGIN_VERSION 3

#ifdef __cplusplus
extern "C" {
#endif

// Entry points, exported under these bare names.

// Display name in static storage, never null (a null name leaves the plug-in out); the host
// copies it before unloading the plug-in.
const char* dova_pluginName(void);
// Runs one whole transition and returns when it is over. The clock was started before the
// plug-in was loaded, so the load time is already counted.
void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame);

#ifdef __cplusplus
}
// Host services. C++ plug-ins bind them with C++ linkage, which version 1 hosts offer; C
// plug-ins bind the same names with C linkage, which hosts of version 2 export too.
extern "C++" {
#endif

// Part of the transition that has passed, scaled to 0..fullScale: 0 at the start,
// fullScale when the duration has elapsed, and more than fullScale after that (the last
// pass may see it). Single-precision arithmetic: a value may be one below the exact one.
int getPluginTimerValue(int fullScale);

// Non-zero when the transition must end: its time is up, or the user asked to quit or to
// open the menu (that request stays queued for the host). Otherwise the first key or button
// press waiting is dropped, one per call; releases stay. Call once per pass, after drawing.
int pluginMustExit(void);

// Lock / unlock a surface around direct pixel access, only when SDL requires it.
void sdlLock(SDL_Surface* surface);
void sdlUnlock(SDL_Surface* surface);

// Draws src over the whole of dst scaled by zoom and turned clockwise by angle (radians),
// nearest pixel; both 16-bit in one format. Pixels of dst outside the turned picture keep
// what they held when keepBackground is non-zero, else turn black. A zoom of 0 or below
// draws nothing of src. Lock the surfaces yourself (sdlLock) if needed.
void sdlRotoZoom(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle, int keepBackground);

// The turned picture over a background in one go: dst ends exactly as after
// SDL_BlitSurface(background, NULL, dst, NULL) and sdlRotoZoom(src, dst, zoom, angle, 1),
// but background pixels are drawn only where the turned picture does not reach. background
// is read only; it may be any surface SDL can blit onto dst. Version 3 and later: a plug-in
// that calls it does not run in an older dova.
void sdlRotoZoomOver(SDL_Surface* src, SDL_Surface* background, SDL_Surface* dst, float zoom,
                     float angle);

#ifdef __cplusplus
}
#endif

// Every plug-in loops: v = getPluginTimerValue(n); if v > 0 draw the frame for v and
// SDL_Flip(screen); stop after the pass in which pluginMustExit() is non-zero.

#endif
