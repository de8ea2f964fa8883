// Off-screen surfaces in the screen's format and the surface locks.
#include "surfaces.h"

#include "programend.h"

#include <cstdio>

SDL_Surface* sdlCreateSurface(int width, int height, int)
{
    return sdlCreateSurfaceIn(SDL_GetVideoSurface()->format, width, height);
}

SDL_Surface* sdlCreateSurfaceIn(const SDL_PixelFormat* fmt, int width, int height)
{
    SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, fmt->BitsPerPixel,
                                                fmt->Rmask, fmt->Gmask, fmt->Bmask, fmt->Amask);
    if (!surface) {
        fprintf(stderr, "CreateRGBSurface failed: %s\n", SDL_GetError());
        endProgram(1);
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
