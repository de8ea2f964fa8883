// The event queue: flushing it and looking for the quit request.
#include "events.h"

void sdlClearEvents()
{
    SDL_Event scratch[64];
    SDL_PumpEvents();
    SDL_PeepEvents(scratch, 64, SDL_GETEVENT, SDL_ALLEVENTS & ~SDL_QUITMASK);
}

bool sdlQuitWaiting()
{
    SDL_Event quit;
    SDL_PumpEvents();
    return SDL_PeepEvents(&quit, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0;
}
