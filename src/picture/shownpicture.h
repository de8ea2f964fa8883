// What the slideshow draws of a picture file, built without holding the whole picture.
#ifndef DOVA_SHOWNPICTURE_H
#define DOVA_SHOWNPICTURE_H

#include <SDL.h>
#include <string>

// The shown picture of the open, regular picture file fd: made upright by its camera's
// orientation tag, turned as orientation asks (see shownTurn), scaled to kScreenHeight rows,
// at most kScreenWidth columns from its left edge, in the pixel format screen (16 bits); a
// picture wider than a surface can be is cut on the right like any other. name only tells a
// TGA, as for decodePicture. Null when the file is a PNG cut short (see PictureHeader), does
// not load or cannot be scaled; the caller frees it. Never holds the whole converted
// picture; JPEGs, PNGs, GIFs and PNMs are not even held decoded. Reads fd from its start (its
// offset moves); fd stays the caller's.
SDL_Surface* loadShownPicture(int fd, const std::string& name, int orientation, const SDL_PixelFormat* screen);

// The same from the file's name: opened as openRegular does, loaded, closed.
SDL_Surface* loadShownPicture(const std::string& file, int orientation, const SDL_PixelFormat* screen);

// The shown picture of an already decoded, non-empty surface (which stays the caller's) whose
// orientation tag is tag (exifUpright: none). Null when the slideshow's samples would leave
// the picture (the plain form then decides).
SDL_Surface* shownFromDecoded(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* screen);

#endif
