// The turns by camera tag and setting, and the 16.16 grid of the box-filter scaler.
#include "picturegeometry.h"

#include "screensize.h"

#include <cmath>
#include <initializer_list>

namespace {

const double twoTo31 = 2147483648.0;

bool fitsInt32(double value)
{
    return value > -twoTo31 - 1.0 && value < twoTo31;
}

bool fitsInt32(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}

// outer applied to the result of inner, as one lookup into inner's source.
PictureTurn composed(const PictureTurn& outer, const PictureTurn& inner)
{
    if (inner.swap)
        return PictureTurn{!outer.swap, outer.flipY != inner.flipX, outer.flipX != inner.flipY};
    return PictureTurn{outer.swap, outer.flipX != inner.flipX, outer.flipY != inner.flipY};
}

// The target size with widths up to maxWidth. A width past a surface's only places the
// columns a shown picture keeps, so its 16.16 product may pass 32 bits (truncated in 64).
ScaledSize sizeUpTo(int width, int height, double zoom, int maxWidth)
{
    ScaledSize size{false, 0, 0};
    const double w = width * 65536.0 * zoom;
    const double h = height * 65536.0 * zoom;
    const double wLimit = maxWidth > maxSurfaceWidth ? twoTo31 * 65536.0 : twoTo31;
    if (zoom > 0.0 && w >= 0.0 && h >= 0.0 && w < wLimit && h < twoTo31) {
        size.width = static_cast<int>(static_cast<int64_t>(w) >> 16);
        size.height = static_cast<int32_t>(h) >> 16;
        size.valid = size.width >= 1 && size.height >= 1 && size.width <= maxWidth
                     && size.height <= maxSurfaceHeight;
    }
    return size;
}

// scale()'s set-up for a grid whose positions are checked over its first `columns` columns
// (all of them when columns is 0).
ScaleGeometry geometryOf(int width, int height, double zoom, double angle, int maxWidth, int columns)
{
    ScaleGeometry g{false, 0, 0, 0, 0, 0, 0};
    const ScaledSize size = sizeUpTo(width, height, zoom, maxWidth);
    const double s = sin(angle) * 65536.0 / zoom;
    const double c = cos(angle) * 65536.0 / zoom;
    if (size.valid && fitsInt32(s) && fitsInt32(c)) {
        g.width = size.width;
        g.height = size.height;
        g.s = static_cast<int32_t>(s);
        g.c = static_cast<int32_t>(c);
        const int64_t x0 = (int64_t{width} << 15) - int64_t{g.width >> 1} * (int64_t{g.c} + g.s);
        const int64_t y0 = (int64_t{height} << 15) - int64_t{g.height >> 1} * (int64_t{g.c} - g.s);
        // u and v are linear over the grid: if its corners (one step past the last pixel
        // and row included) fit in 32 bits, every position stepped to on the way does.
        bool fits = true;
        const int64_t lastX = columns > 0 && columns < g.width ? columns : g.width;
        for (int64_t x : {int64_t{0}, lastX})
            for (int64_t y : {int64_t{0}, int64_t{g.height}})
                fits = fits && fitsInt32(x0 + y * g.s + x * g.c) && fitsInt32(y0 + y * g.c - x * g.s);
        g.x0 = fits ? static_cast<int32_t>(x0) : 0;
        g.y0 = fits ? static_cast<int32_t>(y0) : 0;
        g.valid = fits;
    }
    return g;
}

}  // namespace

PictureTurn uprightTurn(int tag)
{
    // Tags 1-8 in order: as stored, mirrored, half turn, flipped, transposed, turned right,
    // transversed, turned left.
    static const PictureTurn turns[8] = {{false, false, false}, {false, true, false}, {false, true, true},
                                         {false, false, true},  {true, false, false}, {true, false, true},
                                         {true, true, true},    {true, true, false}};
    return tag >= 1 && tag <= 8 ? turns[tag - 1] : turns[0];
}

PictureTurn shownTurn(int tag, int orientation, int width, int height)
{
    const PictureTurn upright = uprightTurn(tag);
    const int w = upright.swap ? height : width, h = upright.swap ? width : height;
    const bool quarter = orientation == 1 || (orientation == 2 && h > w);
    return quarter ? composed(PictureTurn{true, true, false}, upright) : upright;
}

ScaledSize scaledSize(int width, int height, double zoom)
{
    return sizeUpTo(width, height, zoom, maxSurfaceWidth);
}

ScaleGeometry scaleGeometry(int width, int height, double zoom, double angle)
{
    return geometryOf(width, height, zoom, angle, maxSurfaceWidth, 0);
}

ScaleGeometry shownGeometry(int width, int height)
{
    return geometryOf(width, height, double(kScreenHeight) / height, 0.0, INT32_MAX, kScreenWidth);
}

int shownReduction(int width, int height, const PictureTurn& turn)
{
    const long long turnedHeight = turn.swap ? width : height;
    const long long needed = 3LL * kScreenHeight;  // twice the decoded rows: 1.5 per shown row
    int reduction = 8;
    while (reduction > 1 && 2 * ((turnedHeight + reduction - 1) / reduction) < needed)
        reduction /= 2;
    return reduction;
}

int shownPlacement(int w)
{
    return w <= kScreenWidth - 1 ? (kScreenWidth - w) / 2 : 0;
}
