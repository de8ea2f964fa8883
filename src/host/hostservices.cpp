// The rotating zoom's entry points for plug-ins, under C++ names and again under C names.
// Linked whole into every program that loads plug-ins, since nothing in a program calls them.
#include "rotozoom.h"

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

// For plug-ins written in C; plug-ins already built bind to the C++ names above. C-linkage
// functions may share a name with global C++ ones only from another namespace; the symbols
// are the bare names all the same.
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
