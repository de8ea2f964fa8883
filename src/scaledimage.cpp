// Picture loading, turning and the 16.16 box-filter scaler: the plain form of the shown picture.
#include "scaledimage.h"

#include "exiforientation.h"
#include "picturecheck.h"
#include "sdltools.h"

#include <SDL_image.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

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

// libpng's default handlers, which SDL_image keeps, write to stderr; a picture that does
// not load must stay silent, so standard error goes to /dev/null for the decode.
SDL_Surface* quietly(SDL_RWops* in, char* type)
{
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    SDL_Surface* decoded = IMG_LoadTyped_RW(in, 1, type);
    fflush(stderr);
    if (saved >= 0 && null >= 0)
        dup2(saved, STDERR_FILENO);
    if (null >= 0)
        close(null);
    if (saved >= 0)
        close(saved);
    return decoded;
}

// Each converted pixel to its place in dst, by steps worked out once: along a source row
// the place moves by stepX, from row to row by stepY (both in pixels, pitch included).
void place(const SDL_Surface* src, SDL_Surface* dst, const PictureTurn& t)
{
    const ptrdiff_t pitch = dst->pitch / 2;
    const ptrdiff_t along = t.swap ? pitch : 1, across = t.swap ? 1 : pitch;
    const ptrdiff_t stepX = t.flipX ? -along : along, stepY = t.flipY ? -across : across;
    Uint16* origin = static_cast<Uint16*>(dst->pixels) + (t.flipX ? (src->w - 1) * along : 0)
                     + (t.flipY ? (src->h - 1) * across : 0);
    for (int y = 0; y < src->h; ++y) {
        const Uint16* in = reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(src->pixels)
                                                           + y * src->pitch);
        Uint16* out = origin + y * stepY;
        for (int x = 0; x < src->w; ++x, out += stepX)
            *out = in[x];
    }
}

// The converted picture, or null when its turn is wider than SDL makes a surface.
SDL_Surface* turn(SDL_Surface* converted, const PictureTurn& t)
{
    const SDL_PixelFormat* format = converted->format;
    const bool moves = t.swap || t.flipX || t.flipY;
    SDL_Surface* picture = converted;
    if (t.swap && converted->h > maxSurfaceWidth) {
        picture = nullptr;
    } else if (moves) {
        picture = t.swap ? sdlCreateSurfaceIn(format, converted->h, converted->w)
                         : sdlCreateSurfaceIn(format, converted->w, converted->h);
        sdlLock(converted);
        sdlLock(picture);
        place(converted, picture, t);
        sdlUnlock(picture);
        sdlUnlock(converted);
    }
    if (picture != converted)
        SDL_FreeSurface(converted);
    return picture;
}

// Decoded into the screen's format by a blit onto a fresh (black) surface, so transparent
// parts come out black. Kept as the picture when no turn is asked: a second copy would
// be the same pixels in the same format.
SDL_Surface* convert(SDL_Surface* decoded, const SDL_PixelFormat* format)
{
    SDL_Surface* converted = sdlCreateSurfaceIn(format, decoded->w, decoded->h);
    sdlLock(converted);
    sdlLock(decoded);
    SDL_BlitSurface(decoded, nullptr, converted, nullptr);
    sdlUnlock(decoded);
    sdlUnlock(converted);
    return converted;
}

// The picture of a file's descriptor: checked, decoded, non-empty; null otherwise.
SDL_Surface* decodeChecked(int fd, const std::string& file)
{
    // A negative fd or an incomplete PNG stops here, before any decoding is tried.
    SDL_Surface* decoded = fd >= 0 && pngComplete(fd) ? decodePicture(fd, file) : nullptr;
    // An empty surface counts as a failure and is freed here, so the constructor only ever turns
    // one with at least one pixel each way.
    if (decoded && (decoded->w < 1 || decoded->h < 1)) {
        SDL_FreeSurface(decoded);
        decoded = nullptr;
    }
    return decoded;
}

// The shown picture of a loaded image: scaled to shownHeight, cut to shownWidth columns.
SDL_Surface* shownOf(ScaledImage& image)
{
    if (image.loadFailed)
        return nullptr;
    image.scale(double(shownHeight) / image.picture->h, 0.0);
    if (!image.hasScaledPicture)
        return nullptr;
    SDL_Surface* scaled = image.scaledPicture;
    if (scaled->w <= shownWidth) {
        image.scaledPicture = nullptr;
        image.hasScaledPicture = 0;
        return scaled;
    }
    SDL_Surface* shown = sdlCreateSurfaceIn(scaled->format, shownWidth, scaled->h);
    sdlLock(shown);
    sdlLock(scaled);
    for (int y = 0; y < scaled->h; ++y)
        memcpy(static_cast<Uint8*>(shown->pixels) + y * shown->pitch,
               static_cast<const Uint8*>(scaled->pixels) + y * scaled->pitch, shownWidth * 2);
    sdlUnlock(scaled);
    sdlUnlock(shown);
    return shown;
}

struct Source {
    const Uint8* pixels;
    int pitch;
    int w;
    int h;
    const Uint16* row(int y) const
    {
        return reinterpret_cast<const Uint16*>(pixels + y * pitch);
    }
};

// Average of columns x0..x1 and rows y0..y1 (inclusive, clipped to the picture below;
// x1, y1 lie inside). An empty block (only possible with an angle) copies (x1, y1).
Uint16 blockAverage(const Source& src, const RgbReader& rgb, const SDL_PixelFormat* format,
                    int x0, int y0, int x1, int y1)
{
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    Uint16 result = src.row(y1)[x1];
    if (x0 <= x1 && y0 <= y1) {
        uint64_t red = 0, green = 0, blue = 0;
        for (int y = y0; y <= y1; ++y) {
            const Uint16* in = src.row(y);
            // One row of at most maxSurfaceWidth pixels cannot overflow 32 bits.
            unsigned rowRed = 0, rowGreen = 0, rowBlue = 0;
            for (int x = x0; x <= x1; ++x) {
                unsigned r, g, b;
                rgb.read(in[x], &r, &g, &b);
                rowRed += r;
                rowGreen += g;
                rowBlue += b;
            }
            red += rowRed;
            green += rowGreen;
            blue += rowBlue;
        }
        const uint64_t count = static_cast<uint64_t>(x1 - x0 + 1) * static_cast<uint64_t>(y1 - y0 + 1);
        result = static_cast<Uint16>(SDL_MapRGB(const_cast<SDL_PixelFormat*>(format),
                                                static_cast<Uint8>(red / count),
                                                static_cast<Uint8>(green / count),
                                                static_cast<Uint8>(blue / count)));
    }
    return result;
}

// The lopsided box filter: each sample averages the block from the previous sample to it.
void scaleKernel(const SDL_Surface* picture, SDL_Surface* scaled, const ScaleGeometry& g)
{
    const Source src{static_cast<const Uint8*>(picture->pixels), picture->pitch, picture->w,
                     picture->h};
    const RgbReader rgb(picture->format);
    Sint32 rowU = g.x0;
    Sint32 rowV = g.y0;
    int prevY = 0;
    for (int y = 0; y < g.height; ++y) {
        Uint16* out = reinterpret_cast<Uint16*>(static_cast<Uint8*>(scaled->pixels) + y * scaled->pitch);
        Sint32 u = rowU;
        Sint32 v = rowV;
        int prevX = 0;
        for (int x = 0; x < g.width; ++x) {
            const int sx = u >> 16;
            const int sy = v >> 16;
            if (static_cast<unsigned>(sx) >= static_cast<unsigned>(src.w)
                || static_cast<unsigned>(sy) >= static_cast<unsigned>(src.h))
                out[x] = 0;
            else if (sx - prevX > 0 || sy - prevY > 0)
                out[x] = blockAverage(src, rgb, picture->format, prevX, prevY, sx, sy);
            else
                out[x] = src.row(sy)[sx];
            u += g.c;
            v -= g.s;
            prevX = sx;
            prevY = sy;
        }
        rowU += g.s;
        rowV += g.c;
    }
}

}  // namespace

namespace {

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
        size.height = static_cast<Sint32>(h) >> 16;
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
        g.s = static_cast<Sint32>(s);
        g.c = static_cast<Sint32>(c);
        const int64_t x0 = (int64_t{width} << 15) - int64_t{g.width >> 1} * (int64_t{g.c} + g.s);
        const int64_t y0 = (int64_t{height} << 15) - int64_t{g.height >> 1} * (int64_t{g.c} - g.s);
        // u and v are linear over the grid: if its corners (one step past the last pixel
        // and row included) fit in 32 bits, every position stepped to on the way does.
        bool fits = true;
        const int64_t lastX = columns > 0 && columns < g.width ? columns : g.width;
        for (int64_t x : {int64_t{0}, lastX})
            for (int64_t y : {int64_t{0}, int64_t{g.height}})
                fits = fits && fitsInt32(x0 + y * g.s + x * g.c) && fitsInt32(y0 + y * g.c - x * g.s);
        g.x0 = fits ? static_cast<Sint32>(x0) : 0;
        g.y0 = fits ? static_cast<Sint32>(y0) : 0;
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

// outer applied to the result of inner, as one lookup into inner's source.
PictureTurn composed(const PictureTurn& outer, const PictureTurn& inner)
{
    if (inner.swap)
        return PictureTurn{!outer.swap, outer.flipY != inner.flipX, outer.flipX != inner.flipY};
    return PictureTurn{outer.swap, outer.flipX != inner.flipX, outer.flipY != inner.flipY};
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
    return geometryOf(width, height, double(shownHeight) / height, 0.0, INT32_MAX, shownWidth);
}

RgbReader::RgbReader(const SDL_PixelFormat* format)
    : rmask(format->Rmask), gmask(format->Gmask), bmask(format->Bmask), rshift(format->Rshift),
      gshift(format->Gshift), bshift(format->Bshift)
{
    red.resize(((0xFFFFu & rmask) >> rshift) + 1);
    green.resize(((0xFFFFu & gmask) >> gshift) + 1);
    blue.resize(((0xFFFFu & bmask) >> bshift) + 1);
    SDL_PixelFormat* f = const_cast<SDL_PixelFormat*>(format);
    Uint8 r, g, b;
    for (unsigned v = 0; v < red.size(); ++v) {
        SDL_GetRGB(v << rshift, f, &r, &g, &b);
        red[v] = r;
    }
    for (unsigned v = 0; v < green.size(); ++v) {
        SDL_GetRGB(v << gshift, f, &r, &g, &b);
        green[v] = g;
    }
    for (unsigned v = 0; v < blue.size(); ++v) {
        SDL_GetRGB(v << bshift, f, &r, &g, &b);
        blue[v] = b;
    }
}

void RgbReader::prefixSums(const Uint16* pixels, unsigned count, unsigned* sums) const
{
    unsigned sr = 0, sg = 0, sb = 0;
    for (unsigned i = 0; i < count; ++i, sums += 3) {
        sums[0] = sr;
        sums[1] = sg;
        sums[2] = sb;
        unsigned r, g, b;
        read(pixels[i], &r, &g, &b);
        sr += r;
        sg += g;
        sb += b;
    }
    sums[0] = sr;
    sums[1] = sg;
    sums[2] = sb;
}

ScaledImage::ScaledImage(std::string file, int orientation)
    : picture(nullptr), scaledPicture(nullptr)
{
    init();
    const int fd = openRegular(file);
    SDL_Surface* decoded = decodeChecked(fd, file);
    const int tag = decoded ? exifOrientation(fd) : exifUpright;
    if (fd >= 0)
        close(fd);
    if (decoded)
        picture = turn(convert(decoded, SDL_GetVideoSurface()->format),
                       shownTurn(tag, orientation, decoded->w, decoded->h));
    SDL_FreeSurface(decoded);
    loadFailed = picture ? 0 : 1;
}

ScaledImage::ScaledImage(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* format)
    : picture(nullptr), scaledPicture(nullptr)
{
    init();
    picture = turn(convert(decoded, format), shownTurn(tag, orientation, decoded->w, decoded->h));
    loadFailed = picture ? 0 : 1;
}

ScaledImage::~ScaledImage()
{
    SDL_FreeSurface(picture);
    picture = nullptr;
    if (hasScaledPicture == 1) {
        SDL_FreeSurface(scaledPicture);
        scaledPicture = nullptr;
    }
}

void ScaledImage::init()
{
    picture = nullptr;
    scaledPicture = nullptr;
    hasScaledPicture = 0;
    loadFailed = 0;
}

void ScaledImage::scale(double zoom, double angle)
{
    if (hasScaledPicture == 1) {
        SDL_FreeSurface(scaledPicture);
        scaledPicture = nullptr;
        hasScaledPicture = 0;
    }
    const ScaleGeometry g = picture ? scaleGeometry(picture->w, picture->h, zoom, angle)
                                    : ScaleGeometry{false, 0, 0, 0, 0, 0, 0};
    if (g.valid) {
        scaledPicture = sdlCreateSurfaceIn(picture->format, g.width, g.height);
        hasScaledPicture = 1;
        sdlLock(scaledPicture);
        sdlLock(picture);
        scaleKernel(picture, scaledPicture, g);
        sdlUnlock(picture);
        sdlUnlock(scaledPicture);
    }
}

void ScaledImage::blit(SDL_Surface* dst)
{
    SDL_Rect place{0, 0, 0, 0};
    blit(dst, nullptr, &place);
}

void ScaledImage::blit(SDL_Surface* dst, int x, int y)
{
    // SDL 1.2 rectangles hold 16-bit positions, so x and y must lie within -32768 to 32767.
    SDL_Rect place{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    blit(dst, nullptr, &place);
}

void ScaledImage::blit(SDL_Surface* dst, SDL_Rect* srcRect)
{
    SDL_Rect place{0, 0, 0, 0};
    blit(dst, srcRect, &place);
}

void ScaledImage::blit(SDL_Surface* dst, SDL_Rect* srcRect, SDL_Rect* dstRect)
{
    // The flag decides, so it must be 1 only while scaledPicture holds a surface.
    SDL_Surface* source = hasScaledPicture == 1 ? scaledPicture : picture;
    if (source) {
        sdlLock(dst);
        sdlLock(source);
        SDL_BlitSurface(source, srcRect, dst, dstRect);
        sdlUnlock(source);
        sdlUnlock(dst);
    }
}

SDL_RWops* pictureStream(int fd)
{
    // Above the standard three: in the decoder child, where they are closed, a copy at 2
    // would take standard error's place.
    const int copy = lseek(fd, 0, SEEK_SET) == 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    FILE* file = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (!file && copy >= 0)
        close(copy);
    SDL_RWops* in = file ? SDL_RWFromFP(file, 1) : nullptr;
    if (!in && file)
        fclose(file);
    return in;
}

SDL_Surface* decodePicture(int fd, const std::string& name)
{
    const size_t dot = name.rfind('.');
    std::string type = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    SDL_RWops* in = pictureStream(fd);
    return in ? quietly(in, dot == std::string::npos ? nullptr : &type[0]) : nullptr;
}

SDL_Surface* loadShownPicturePlain(const std::string& file, int orientation)
{
    ScaledImage image(file, orientation);
    return shownOf(image);
}

SDL_Surface* shownPlainFromDecoded(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* format)
{
    ScaledImage image(decoded, orientation, tag, format);
    return shownOf(image);
}
