// One picture file made ready for the screen: decoded, converted, turned, scaled on request.
#ifndef DOVA_SCALEDIMAGE_H
#define DOVA_SCALEDIMAGE_H

#include <SDL.h>
#include <string>
#include <vector>

// Largest sides SDL 1.2 makes a surface with (its 16-bit pitch caps the width).
const int maxSurfaceWidth = 16383;
const int maxSurfaceHeight = 65535;

// Where a picture's pixels go on the way to the screen, as a lookup into the decoded
// w x h picture: pixel (x, y) of the result is decoded pixel (flipX ? w-1-a : a,
// flipY ? h-1-b : b), where (a, b) is (y, x) when swap, else (x, y). With swap the result
// is h wide and w high.
struct PictureTurn {
    bool swap;
    bool flipX;
    bool flipY;
};

// The turn that makes a picture upright by its camera's orientation tag (1-8; others none).
PictureTurn uprightTurn(int tag);

// One turn for the whole way: upright by tag, then, when the orientation setting asks it of
// the upright picture (1 always, 2 "fit best" when taller than wide, others never), a
// quarter turn that puts its top edge on the left: upright pixel (x, y) of a u-wide picture
// lands at (y, u-1-x). width x height is the decoded size.
PictureTurn shownTurn(int tag, int orientation, int width, int height);

struct ScaledSize {
    bool valid;  // false: zoom not above 0, or the size is empty or larger than SDL makes
    int width;
    int height;
};

// Target size of a width x height picture scaled by zoom: trunc(side * 65536.0 * zoom) >> 16.
ScaledSize scaledSize(int width, int height, double zoom);

struct ScaleGeometry {
    bool valid;  // false: size refused, or a 16.16 position on the grid would leave 32 bits
    int width;
    int height;
    Sint32 s;  // 16.16 steps: sin(angle) / zoom and cos(angle) / zoom
    Sint32 c;
    Sint32 x0;  // 16.16 source position of the first destination pixel
    Sint32 y0;
};

// Everything scale(zoom, angle) sets up before its pixel loop.
ScaleGeometry scaleGeometry(int width, int height, double zoom, double angle);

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

class ScaledImage {
public:
    // Decodes file (no message on failure: check loadFailed) into the screen's format, made
    // upright by its camera's orientation tag (exifOrientation); then orientation 1 turns it
    // a quarter turn (its top edge to the left), 2 turns it when taller than wide, others
    // keep it (see shownTurn). A picture whose turn is wider than SDL makes a surface
    // counts as failed.
    ScaledImage(std::string file, int orientation);
    // The same from a decoded, non-empty surface (which stays the caller's) whose
    // orientation tag is tag, into format.
    ScaledImage(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* format);
    ~ScaledImage();
    ScaledImage(const ScaledImage&) = delete;
    ScaledImage& operator=(const ScaledImage&) = delete;

    // Sets all four fields to 0 without freeing anything; the constructor's first step.
    void init();
    // Replaces scaledPicture by picture resized by zoom and turned by angle (radians).
    // A refused geometry (see scaleGeometry) leaves no scaled picture: blit then draws
    // picture unscaled. Does nothing after a failed load.
    void scale(double zoom, double angle);
    // Draw scaledPicture once scale has made one, else picture; nothing after a failed
    // load. srcRect null: the whole picture. SDL clips and writes the result into dstRect.
    void blit(SDL_Surface* dst);
    void blit(SDL_Surface* dst, int x, int y);
    void blit(SDL_Surface* dst, SDL_Rect* srcRect);
    void blit(SDL_Surface* dst, SDL_Rect* srcRect, SDL_Rect* dstRect);

    SDL_Surface* picture;
    SDL_Surface* scaledPicture;
    int hasScaledPicture;
    int loadFailed;
};

// Width of the screen area a shown picture may cover; wider pictures are cut on the right.
const int shownWidth = 320;
// Height every shown picture is scaled to.
const int shownHeight = 240;

// The slideshow's geometry for a width x height picture: zoom shownHeight / height, angle 0,
// with any width (only the first shownWidth columns need positions that fit 32 bits).
ScaleGeometry shownGeometry(int width, int height);

// An SDL stream over the open file fd from its start, through a duplicate of fd (so they
// share the offset); closing the stream leaves fd open. Null when none can be made.
SDL_RWops* pictureStream(int fd);

// The picture in the open regular file fd, decoded by SDL_image as IMG_Load(name) would
// (name's extension decides only for TGA, which has no magic), read from the file's start;
// prints nothing. Null when it does not decode. Moves fd's offset; fd stays the caller's.
SDL_Surface* decodePicture(int fd, const std::string& name);

// What the slideshow draws of file made the plain way, through ScaledImage's full path
// (refusing a scaled width past a surface's): the picture made upright by its tag, turned as
// orientation asks, scaled to shownHeight rows, at most shownWidth columns. The reference
// for the shown picture.
SDL_Surface* loadShownPicturePlain(const std::string& file, int orientation);

// The same of an already decoded, non-empty surface (which stays the caller's) whose
// orientation tag is tag, in format.
SDL_Surface* shownPlainFromDecoded(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* format);

#endif
