// The shown picture of a PNG, built from libpng's rows as they decode.
#ifndef DOVA_SHOWNPNG_H
#define DOVA_SHOWNPNG_H

#include <SDL.h>
#include <string>

// The shown picture (as loadShownPicture) of the PNG in fd, whose orientation tag is tag;
// *declined when this path does not take fd (not a PNG, a TGA's name, or a size
// the plan cannot take), which IMG_Load then decides. A PNG libpng refuses fails here as
// there: null, not declined.
SDL_Surface* loadPngRows(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen,
                         bool* declined);

#endif
