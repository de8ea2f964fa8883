// The surface services' entry points for plug-ins: the rotating zoom's under C++ names, and
// the zoom's and the locks' again under C names (the locks' C++ names are the surface tools'
// own). Linked whole into every program that loads plug-ins, since nothing in a program calls
// them; the contract beside them holds their signatures to the plug-ins'.
#include "rotozoom.h"
#include "surfaces.h"

#include "dova_plugin.h"

void sdlRotoZoom(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle, int keepBackground)
{
    sdlRotoZoomCore(src, dst, zoom, angle, keepBackground);
}

void sdlRotoZoomOver(SDL_Surface* src, SDL_Surface* background, SDL_Surface* dst, float zoom,
                     float angle)
{
    sdlRotoZoomOverCore(src, background, dst, zoom, angle);
}

// For plug-ins written in C; plug-ins already built bind to the C++ names. C-linkage
// functions may share a name with global C++ ones only from another namespace; the symbols
// are the bare names all the same.
namespace cexports {
extern "C" {

void sdlLock(SDL_Surface* surface)
{
    ::sdlLock(surface);
}

void sdlUnlock(SDL_Surface* surface)
{
    ::sdlUnlock(surface);
}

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
