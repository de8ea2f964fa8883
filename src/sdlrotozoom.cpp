// The rotating zoom's plug-in entry points, apart from the rest of the surface tools so that a
// program linking those can define its own sdlRotoZoom and sdlRotoZoomOver instead.
#include "sdltools.h"

void sdlRotoZoom(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle, int keepBackground)
{
    sdlRotoZoomCore(src, dst, zoom, angle, keepBackground);
}

void sdlRotoZoomOver(SDL_Surface* src, SDL_Surface* background, SDL_Surface* dst, float zoom,
                     float angle)
{
    sdlRotoZoomOverCore(src, background, dst, zoom, angle);
}

// Again under C names for plug-ins written in C (see sdlLock's in sdltools.cpp).
namespace cexports {
extern "C" {

void sdlRotoZoom(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle, int keepBackground)
{
    sdlRotoZoomCore(src, dst, zoom, angle, keepBackground);
}

void sdlRotoZoomOver(SDL_Surface* src, SDL_Surface* background, SDL_Surface* dst, float zoom,
                     float angle)
{
    sdlRotoZoomOverCore(src, background, dst, zoom, angle);
}

}  // extern "C"
}  // namespace cexports
