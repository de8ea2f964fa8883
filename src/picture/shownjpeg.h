// The shown picture of a JPEG, built from libjpeg's rows as they decode.
#ifndef DOVA_SHOWNJPEG_H
#define DOVA_SHOWNJPEG_H

#include <SDL.h>
#include <string>

// Whether IMG_Load would read the open file fd as a JPEG: by its content, except that a name
// ending in ".tga" goes to the TGA reader first.
bool readAsJpeg(int fd, const std::string& name);

// The shown picture (as loadShownPicture) of the JPEG in fd, whose orientation tag is tag.
// Null when fd holds no JPEG this decoder takes, or libjpeg refused it: IMG_Load then decides.
SDL_Surface* loadJpegRows(int fd, int orientation, int tag, const SDL_PixelFormat* screen);

#endif
