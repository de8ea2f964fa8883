// The shown picture made the plain way: the whole picture converted to the screen's format,
// turned, then box-filtered. The reference the row-by-row path is held equal to, and its
// fallback for the pictures that path does not take.
#ifndef DOVA_PLAINSHOWN_H
#define DOVA_PLAINSHOWN_H

#include "picturegeometry.h"

#include <SDL.h>
#include <vector>

// A 16-bit pixel's 8-bit red, green and blue, bit-identical to SDL_GetRGB for format
// (tables filled by SDL_GetRGB itself), without a call per pixel.
class RgbReader {
public:
    explicit RgbReader(const SDL_PixelFormat* format);
    void read(Uint16 pixel, unsigned* r, unsigned* g, unsigned* b) const
    {
        *r = red[(pixel & rmask) >> rshift];
        *g = green[(pixel & gmask) >> gshift];
        *b = blue[(pixel & bmask) >> bshift];
    }
    // Running sums of count pixels' components: sums[3 * i + k] (k: red, green, blue) is the
    // sum over pixels 0 .. i - 1, for i from 0 to count; 3 * (count + 1) values. They wrap
    // at 2^32, so a difference of two is exact for up to 2^24 pixels between them.
    void prefixSums(const Uint16* pixels, unsigned count, unsigned* sums) const;

private:
    std::vector<Uint8> red, green, blue;
    unsigned rmask, gmask, bmask;
    unsigned rshift, gshift, bshift;
};

// The non-empty decoded surface (which stays the caller's) converted into format by a blit
// onto black (transparent parts come out black), then turned by turn. Null when the turn is
// wider than SDL makes a surface. The caller frees the result.
SDL_Surface* plainTurned(SDL_Surface* decoded, const PictureTurn& turn, const SDL_PixelFormat* format);

// A new picture of picture (16 bits, unchanged) resized by zoom and turned by angle (radians)
// with the lopsided box filter: each sample averages the block from the previous sample to
// it. Null when scaleGeometry refuses the size.
SDL_Surface* plainScaled(SDL_Surface* picture, double zoom, double angle);

// What the slideshow draws of an already turned picture: scaled to kScreenHeight rows, at
// most kScreenWidth columns from its left edge. Null when the scale is refused.
SDL_Surface* plainShown(SDL_Surface* turned);

// The same of an already decoded, non-empty surface (which stays the caller's) whose
// orientation tag is tag, turned as orientation asks (see shownTurn), in format.
SDL_Surface* shownPlainFromDecoded(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* format);

#endif
