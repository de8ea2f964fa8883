// Surface helpers: off-screen surfaces in the screen's format, locking, event flushing.
#include "sdltools.h"

#include <cstdio>
#include <cstdlib>

SDL_Surface* sdlCreateSurface(int width, int height, int)
{
    const SDL_PixelFormat* fmt = SDL_GetVideoSurface()->format;
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, fmt->BitsPerPixel,
                                                fmt->Rmask, fmt->Gmask, fmt->Bmask, fmt->Amask);
    if (!surface) {
        fprintf(stderr, "CreateRGBSurface failed: %s\n", SDL_GetError());
        exit(1);
    }
    return surface;
}

void sdlLock(SDL_Surface* surface)
{
    if (SDL_MUSTLOCK(surface))
        SDL_LockSurface(surface);
}

void sdlUnlock(SDL_Surface* surface)
{
    if (SDL_MUSTLOCK(surface))
        SDL_UnlockSurface(surface);
}

void sdlClearEvents()
{
    SDL_Event scratch[64];
    SDL_PumpEvents();
    SDL_PeepEvents(scratch, 64, SDL_GETEVENT, SDL_ALLEVENTS);
}
