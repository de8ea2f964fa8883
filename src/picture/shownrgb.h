// The shown picture of a PBM, PGM, PPM, or uncompressed 24-bit BMP or TGA, built from its rows
// as they decode.
#ifndef DOVA_SHOWNRGB_H
#define DOVA_SHOWNRGB_H

#include <SDL.h>
#include <string>

// The shown picture (as loadShownPicture) of the PNM, BMP or (by name) TGA in fd, whose
// orientation tag is tag; *declined when this path does not take fd (not one of these, one
// of another form, or a size the plan cannot take), which IMG_Load then decides. One
// IMG_Load refuses fails here: null.
SDL_Surface* loadRgbRows(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen,
                         bool* declined);

#endif
