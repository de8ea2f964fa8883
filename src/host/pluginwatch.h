// The watch over a running plug-in: its time bound, and the exit requests it does not see.
#ifndef DOVA_PLUGINWATCH_H
#define DOVA_PLUGINWATCH_H

#include <SDL.h>

// How a watched call of a plug-in's dova_fade ended.
enum class FadeEnd {
    Returned,      // by itself
    Overran,       // left after its time plus 2 s
    LeftForExit,  // left after an exit request it did not end on (it may have asked)
};

using FadeFunction = void (*)(SDL_Surface*, SDL_Surface*, SDL_Surface*);

// Runs fade of the plug-in library loaded from path, whose transition lasts duration ms.
// A plug-in that has not returned 2 s after its time, or 0.1 s after an exit request
// (a termination signal, SELECT, Ctrl+C), is left: from where it stands when that is its
// own code or a host service, and then its library must stay loaded and never be called
// again; else, when it is not caught there soon after (inside SDL or the C library, whose
// state it may have left half changed), the forced end hands over (programend.h) with
// status 0 for an exit request and 1 for an overrun. Each leaving prints one line naming
// path on standard error. Main thread only; not nested.
FadeEnd runWatched(FadeFunction fade, void* library, const char* path, SDL_Surface* screen,
                   SDL_Surface* oldFrame, SDL_Surface* newFrame, unsigned duration);

// For the host services a plug-in calls, at their start: leaves the plug-in there when the
// watch wants it left. asking: the caller is the abort test, which pumps SDL's queue.
void atHostService(bool asking);

// For the abort test, when it has answered an exit request: the plug-in has the grace above
// to end on it before it is left. Main thread.
void exitRequestAnswered();

// Notes the termination signals (SIGTERM, SIGINT, SIGHUP) for the watch, passing each on to
// the handler set before (SDL's quit request). Call once SDL has set its handlers.
void watchTerminationSignals();

#endif
