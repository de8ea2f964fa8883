// The shown picture of a PBM, PGM or PPM, built from its rows as they decode.
#ifndef DOVA_SHOWNPNM_H
#define DOVA_SHOWNPNM_H

#include <SDL.h>
#include <string>

// The shown picture (as loadShownPicture) of the PNM in fd, whose orientation tag is tag;
// *declined when this path does not take fd (not a PNM, a TGA's name, or a size the plan
// cannot take), which IMG_Load then decides. A PNM IMG_Load refuses fails here: null.
SDL_Surface* loadPnmRows(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen,
                         bool* declined);

#endif
