// The shown picture of a GIF, built from its rows as they decode, never held whole.
#ifndef DOVA_SHOWNGIF_H
#define DOVA_SHOWNGIF_H

#include <SDL.h>
#include <string>

// The shown picture (as loadShownPicture) of the GIF in fd, whose orientation tag is tag;
// *declined when this path does not take fd (not a GIF, a TGA's name, or a size the plan
// cannot take), which IMG_Load then decides. A GIF IMG_Load gives no picture for fails here
// at once: null, not declined.
SDL_Surface* loadGifRows(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen,
                         bool* declined);

#endif
