// The event queue as every screen and the show read it: flushing and the quit request.
#ifndef DOVA_EVENTS_H
#define DOVA_EVENTS_H

#include <SDL.h>

// Drops up to the 64 oldest queued events; any beyond stay queued, and so does SDL's quit
// request (a termination signal), which is never dropped.
void sdlClearEvents();

// True when SDL's quit request waits in the queue; it stays there.
bool sdlQuitWaiting();

// How long a screen that stands still sleeps between looks at the event queue. Every wake-up
// costs, so not SDL_WaitEvent's 10 ms; a press waits at most this, under a frame at 30 fps.
const Uint32 kIdlePollMs = 20;

#endif
