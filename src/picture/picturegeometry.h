// Where a picture's pixels go on the way to the screen: its turn and the scaler's 16.16 grid.
// Plain arithmetic, no surfaces, so that it is testable without a display.
#ifndef DOVA_PICTUREGEOMETRY_H
#define DOVA_PICTUREGEOMETRY_H

#include <cstdint>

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
    int32_t s;  // 16.16 steps: sin(angle) / zoom and cos(angle) / zoom
    int32_t c;
    int32_t x0;  // 16.16 source position of the first destination pixel
    int32_t y0;
};

// Everything the scaler sets up before its pixel loop for zoom and angle (radians).
ScaleGeometry scaleGeometry(int width, int height, double zoom, double angle);

// The slideshow's geometry for a width x height picture: zoom kScreenHeight / height, angle 0,
// with any width (only the first kScreenWidth columns need positions that fit 32 bits).
ScaleGeometry shownGeometry(int width, int height);

// The strongest reduction (1, 2, 4 or 8) a decoder may apply to a width x height picture
// before the slideshow's geometry and still leave at least 1.5 decoded pixels per shown pixel
// in each direction. The shown scale is the same in both, so only the turned height counts,
// reduced as a JPEG decoder rounds it: up.
int shownReduction(int width, int height, const PictureTurn& turn);

// Left edge of a shown picture of width w on the screen, top row 0; wider ones start at 0 and
// are cut. The bound is one below the width on purpose: a picture exactly as wide as the
// screen lands at 0 by either branch, so the long-standing rule is kept as it reads.
int shownPlacement(int width);

#endif
