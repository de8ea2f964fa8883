// Picture loading, transposition, the 16.16 box-filter scaler, and the shown picture built row by row.
#include "scaledimage.h"

#include "jpegrows.h"
#include "picturecheck.h"
#include "picturesize.h"
#include "sdltools.h"

#include <SDL_image.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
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
SDL_Surface* loadQuietly(const std::string& file)
{
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    SDL_Surface* decoded = IMG_Load(file.c_str());
    fflush(stderr);
    if (saved >= 0 && null >= 0)
        dup2(saved, STDERR_FILENO);
    if (null >= 0)
        close(null);
    if (saved >= 0)
        close(saved);
    return decoded;
}

// Orientation 1 turns every picture, 2 (fit best) those taller than wide.
bool transposes(int orientation, int width, int height)
{
    return orientation == 1 || (orientation == 2 && height > width);
}

// Reflection in the main diagonal: (x, y) of src goes to (y, x) of dst.
void transpose(const SDL_Surface* src, SDL_Surface* dst)
{
    for (int y = 0; y < src->h; ++y) {
        const Uint16* in = reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(src->pixels)
                                                           + y * src->pitch);
        Uint8* out = static_cast<Uint8*>(dst->pixels) + y * 2;
        for (int x = 0; x < src->w; ++x, out += dst->pitch)
            *reinterpret_cast<Uint16*>(out) = in[x];
    }
}

// The converted picture, or null when its transposition is wider than SDL makes a surface.
SDL_Surface* turn(SDL_Surface* converted, int orientation)
{
    const bool transposing = transposes(orientation, converted->w, converted->h);
    SDL_Surface* picture = converted;
    if (transposing && converted->h > maxSurfaceWidth) {
        picture = nullptr;
    } else if (transposing) {
        picture = sdlCreateSurface(converted->h, converted->w, 0);
        sdlLock(converted);
        sdlLock(picture);
        transpose(converted, picture);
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
SDL_Surface* convert(SDL_Surface* decoded)
{
    SDL_Surface* converted = sdlCreateSurface(decoded->w, decoded->h, 0);
    sdlLock(converted);
    sdlLock(decoded);
    SDL_BlitSurface(decoded, nullptr, converted, nullptr);
    sdlUnlock(decoded);
    sdlUnlock(converted);
    SDL_FreeSurface(decoded);
    return converted;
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

void RgbReader::addRun(const Uint16* pixels, unsigned count, unsigned sums[3]) const
{
    const Uint8* r = red.data();
    const Uint8* g = green.data();
    const Uint8* b = blue.data();
    unsigned sr = 0, sg = 0, sb = 0;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned p = pixels[i];
        sr += r[(p & rmask) >> rshift];
        sg += g[(p & gmask) >> gshift];
        sb += b[(p & bmask) >> bshift];
    }
    sums[0] += sr;
    sums[1] += sg;
    sums[2] += sb;
}

ScaledImage::ScaledImage(std::string file, int orientation)
    : picture(nullptr), scaledPicture(nullptr)
{
    init();
    SDL_Surface* decoded = pngComplete(file) ? loadQuietly(file) : nullptr;
    if (decoded && (decoded->w < 1 || decoded->h < 1)) {
        SDL_FreeSurface(decoded);
        decoded = nullptr;
    }
    if (decoded)
        picture = turn(convert(decoded), orientation);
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
        scaledPicture = sdlCreateSurface(g.width, g.height, 1);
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
    SDL_Surface* source = hasScaledPicture == 1 ? scaledPicture : picture;
    if (source) {
        sdlLock(dst);
        sdlLock(source);
        SDL_BlitSurface(source, srcRect, dst, dstRect);
        sdlUnlock(source);
        sdlUnlock(dst);
    }
}

SDL_Surface* loadShownPicturePlain(const std::string& file, int orientation)
{
    ScaledImage image(file, orientation);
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
    SDL_Surface* shown = sdlCreateSurface(shownWidth, scaled->h, 0);
    sdlLock(shown);
    sdlLock(scaled);
    for (int y = 0; y < scaled->h; ++y)
        memcpy(static_cast<Uint8*>(shown->pixels) + y * shown->pitch,
               static_cast<const Uint8*>(scaled->pixels) + y * scaled->pitch, shownWidth * 2);
    sdlUnlock(scaled);
    sdlUnlock(shown);
    return shown;
}

namespace {

// Which source columns and rows the slideshow's filter samples for the shown columns.
// At angle 0 every row samples one source row and the columns rise along it; the first
// column's block reaches back over rows, the others' over columns of the sampled row.
struct ShownPlan {
    bool valid;  // false: some sample falls outside the picture (the plain form then decides)
    int width;
    int height;
    std::vector<int> cols;  // source column of each shown column
    std::vector<int> rows;  // source row of each shown row
};

// The plan for a decoded width x height picture, turned first when transposed.
ShownPlan shownPlan(int width, int height, bool transposed)
{
    if (transposed)
        std::swap(width, height);
    ShownPlan plan{false, 0, 0, {}, {}};
    const ScaleGeometry g = shownGeometry(width, height);
    if (g.valid) {
        plan.width = g.width < shownWidth ? g.width : shownWidth;
        plan.height = g.height;
        Sint32 u = g.x0;
        for (int x = 0; x < plan.width; ++x, u += g.c)
            plan.cols.push_back(u >> 16);
        Sint32 v = g.y0;
        for (int y = 0; y < plan.height; ++y, v += g.c)
            plan.rows.push_back(v >> 16);
        plan.valid = plan.cols.front() >= 0 && plan.cols.back() < width && plan.rows.front() >= 0
                     && plan.rows.back() < height;
    }
    return plan;
}

// 8-bit components into the screen's format: SDL_MapRGB's numbers, which on a format without
// alpha are also what SDL's blit packs (each component's top bits). One table per component,
// so a pixel costs three loads and two ors.
class ScreenPacker {
public:
    explicit ScreenPacker(const SDL_PixelFormat* screen)
    {
        SDL_PixelFormat* f = const_cast<SDL_PixelFormat*>(screen);
        for (unsigned v = 0; v < 256; ++v) {
            red[v] = static_cast<Uint16>(SDL_MapRGB(f, Uint8(v), 0, 0));
            green[v] = static_cast<Uint16>(SDL_MapRGB(f, 0, Uint8(v), 0));
            blue[v] = static_cast<Uint16>(SDL_MapRGB(f, 0, 0, Uint8(v)));
        }
    }
    Uint16 pack(unsigned r, unsigned g, unsigned b) const
    {
        return static_cast<Uint16>(red[r & 0xFF] | green[g & 0xFF] | blue[b & 0xFF]);
    }

private:
    Uint16 red[256], green[256], blue[256];
};

struct ColourSum {
    unsigned red, green, blue;
};

// The shown picture built from decoded rows as they arrive: for each shown row only the span
// of its sampled source row that the filter reads, and for the first column's blocks only
// per-row colour sums. Rows come in decoded order; a turned picture's rows are its columns.
class ShownBuilder {
public:
    ShownBuilder(ShownPlan plan, bool transposed)
        : plan(std::move(plan)), transposed(transposed), first(this->plan.cols.front()),
          span(this->plan.cols.back() - first + 1), nextRow(0), rgb(screenFormat()), packer(screenFormat())
    {
        samples.resize(static_cast<size_t>(span) * static_cast<size_t>(this->plan.height));
        sums.resize(static_cast<size_t>(this->plan.rows.back()) + 1, ColourSum{0, 0, 0});
    }

    // Decoded row r, read(x) giving its pixel x in the screen's format. False once no later
    // row is needed.
    template <class Read>
    bool take(int r, Read read)
    {
        return transposed ? takeColumn(r, read) : takeRow(r, read);
    }

    SDL_Surface* finish() const;
    // The screen's packing, for the callers that pack decoded pixels as they read them.
    const ScreenPacker& screenPacker() const { return packer; }

private:
    static const SDL_PixelFormat* screenFormat() { return SDL_GetVideoSurface()->format; }

    void addToSum(ColourSum* sum, Uint16 pixel) const
    {
        unsigned r, g, b;
        rgb.read(pixel, &r, &g, &b);
        sum->red += r;
        sum->green += g;
        sum->blue += b;
    }

    Uint16* sampleRow(int y) { return &samples[static_cast<size_t>(y) * static_cast<size_t>(span)]; }
    const Uint16* sampleRow(int y) const
    {
        return &samples[static_cast<size_t>(y) * static_cast<size_t>(span)];
    }

    template <class Read>
    bool takeRow(int r, Read read)
    {
        const int last = plan.rows.back();
        if (r <= last) {
            for (int x = 0; x <= first; ++x)
                addToSum(&sums[static_cast<size_t>(r)], read(x));
            for (; nextRow < plan.height && plan.rows[nextRow] == r; ++nextRow) {
                Uint16* out = sampleRow(nextRow);
                for (int i = 0; i < span; ++i)
                    out[i] = read(first + i);
            }
        }
        return r < last;
    }

    template <class Read>
    bool takeColumn(int r, Read read)
    {
        if (r <= first)
            for (size_t p = 0; p < sums.size(); ++p)
                addToSum(&sums[p], read(static_cast<int>(p)));
        if (r >= first && r - first < span)
            for (int y = 0; y < plan.height; ++y)
                sampleRow(y)[r - first] = read(plan.rows[y]);
        return r - first < span - 1;
    }

    Uint16 firstColumn(int y) const;
    void fillRow(int y, Uint16* out) const;

    ShownPlan plan;
    bool transposed;
    int first;  // source columns first .. first + span - 1 are kept for each shown row
    int span;
    int nextRow;
    RgbReader rgb;
    ScreenPacker packer;
    std::vector<Uint16> samples;
    std::vector<ColourSum> sums;  // per source row: columns 0 .. first
};

// The block of columns 0 .. first over the rows from the previous sample row to this one.
Uint16 ShownBuilder::firstColumn(int y) const
{
    const int sy = plan.rows[static_cast<size_t>(y)];
    const int prevY = y > 0 ? plan.rows[static_cast<size_t>(y) - 1] : 0;
    if (first == 0 && sy == prevY)
        return sampleRow(y)[0];
    uint64_t red = 0, green = 0, blue = 0;
    for (int r = prevY; r <= sy; ++r) {
        red += sums[static_cast<size_t>(r)].red;
        green += sums[static_cast<size_t>(r)].green;
        blue += sums[static_cast<size_t>(r)].blue;
    }
    const uint64_t count = uint64_t(first + 1) * uint64_t(sy - prevY + 1);
    return packer.pack(unsigned(red / count), unsigned(green / count), unsigned(blue / count));
}

void ShownBuilder::fillRow(int y, Uint16* out) const
{
    const Uint16* in = sampleRow(y) - first;
    out[0] = firstColumn(y);
    for (int x = 1; x < plan.width; ++x) {
        const int from = plan.cols[static_cast<size_t>(x) - 1];
        const int to = plan.cols[static_cast<size_t>(x)];
        if (to > from) {
            unsigned sum[3] = {0, 0, 0};
            const unsigned count = unsigned(to - from + 1);
            rgb.addRun(in + from, count, sum);
            out[x] = packer.pack(sum[0] / count, sum[1] / count, sum[2] / count);
        } else {
            out[x] = in[to];
        }
    }
}

SDL_Surface* ShownBuilder::finish() const
{
    SDL_Surface* shown = sdlCreateSurface(plan.width, plan.height, 0);
    sdlLock(shown);
    for (int y = 0; y < plan.height; ++y)
        fillRow(y, reinterpret_cast<Uint16*>(static_cast<Uint8*>(shown->pixels) + y * shown->pitch));
    sdlUnlock(shown);
    return shown;
}

// Where red, green and blue lie in a decoded pixel of 24 or 32 bits whose components are
// whole bytes, with no palette, alpha or colour key: the pixels the packer turns into exactly
// what SDL's blit makes. False for every other format, which SDL converts itself.
bool byteOffsets(const SDL_Surface* decoded, int offsets[3])
{
    const SDL_PixelFormat* f = decoded->format;
    const int bytes = f->BytesPerPixel;
    bool whole = (bytes == 3 || bytes == 4) && !f->palette && f->Amask == 0
                 && (decoded->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA)) == 0;
    const Uint32 masks[3] = {f->Rmask, f->Gmask, f->Bmask};
    const int shifts[3] = {f->Rshift, f->Gshift, f->Bshift};
    for (int i = 0; whole && i < 3; ++i) {
        whole = shifts[i] % 8 == 0 && shifts[i] / 8 < bytes && masks[i] == Uint32(0xFF) << shifts[i];
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
        offsets[i] = shifts[i] / 8;
#else
        offsets[i] = bytes - 1 - shifts[i] / 8;
#endif
    }
    return whole;
}

// Feeds the decoded rows to builder, each pixel packed from its component bytes as it is read.
void feedPacked(SDL_Surface* decoded, const int offsets[3], ShownBuilder* builder)
{
    const ScreenPacker& packer = builder->screenPacker();
    const int bytesPerPixel = decoded->format->BytesPerPixel;
    const int r = offsets[0], g = offsets[1], b = offsets[2];
    sdlLock(decoded);
    bool wanted = true;
    for (int y = 0; wanted && y < decoded->h; ++y) {
        const Uint8* row = static_cast<const Uint8*>(decoded->pixels) + y * decoded->pitch;
        wanted = builder->take(y, [&](int x) {
            const Uint8* p = row + x * bytesPerPixel;
            return packer.pack(p[r], p[g], p[b]);
        });
    }
    sdlUnlock(decoded);
}

// Feeds the decoded rows to builder, each converted whole by SDL's own blit onto black.
void feedBlitted(SDL_Surface* decoded, ShownBuilder* builder)
{
    SDL_Surface* line = sdlCreateSurface(decoded->w, 1, 0);
    const Uint16* converted = static_cast<const Uint16*>(line->pixels);
    bool wanted = true;
    for (int r = 0; wanted && r < decoded->h; ++r) {
        SDL_Rect from{0, static_cast<Sint16>(r), static_cast<Uint16>(decoded->w), 1};
        sdlLock(line);
        sdlLock(decoded);
        SDL_FillRect(line, nullptr, 0);
        SDL_BlitSurface(decoded, &from, line, nullptr);
        sdlUnlock(decoded);
        wanted = builder->take(r, [converted](int x) { return converted[x]; });
        sdlUnlock(line);
    }
    SDL_FreeSurface(line);
}

struct JpegShown {
    int orientation;
    std::unique_ptr<ShownBuilder> builder;
};

bool startJpeg(void* context, int width, int height)
{
    JpegShown* shown = static_cast<JpegShown*>(context);
    const bool transposed = transposes(shown->orientation, width, height);
    ShownPlan plan = shownPlan(width, height, transposed);
    if (plan.valid)
        shown->builder.reset(new ShownBuilder(std::move(plan), transposed));
    return plan.valid;
}

bool jpegRow(void* context, int y, const Uint8* rgb)
{
    JpegShown* shown = static_cast<JpegShown*>(context);
    const ScreenPacker& packer = shown->builder->screenPacker();
    return shown->builder->take(y, [rgb, &packer](int x) {
        const Uint8* p = rgb + 3 * x;
        return packer.pack(p[0], p[1], p[2]);
    });
}

// IMG_Load reads a file as JPEG by its content, except that a name ending in ".tga" goes to
// the TGA reader first.
bool readAsJpeg(const std::string& file)
{
    if (hasTgaName(file))
        return false;
    SDL_RWops* in = SDL_RWFromFile(file.c_str(), "rb");
    const bool jpeg = in && IMG_isJPG(in);
    if (in)
        SDL_RWclose(in);
    return jpeg;
}

// Null when file is no JPEG this decoder takes, or libjpeg refused it: IMG_Load then decides.
SDL_Surface* loadJpegRows(const std::string& file, int orientation)
{
    JpegShown shown{orientation, nullptr};
    const JpegRowSink sink{&shown, startJpeg, jpegRow};
    SDL_Surface* result = nullptr;
    if (readJpegRows(file.c_str(), sink) == JpegRows::decoded && shown.builder)
        result = shown.builder->finish();
    return result;
}

SDL_Surface* loadDecoded(const std::string& file, int orientation)
{
    SDL_Surface* decoded = loadQuietly(file);
    SDL_Surface* shown = nullptr;
    bool planned = true;
    if (decoded && decoded->w >= 1 && decoded->h >= 1) {
        shown = shownFromDecoded(decoded, orientation);
        planned = shown != nullptr;
    }
    SDL_FreeSurface(decoded);
    return planned ? shown : loadShownPicturePlain(file, orientation);
}

}  // namespace

SDL_Surface* shownFromDecoded(SDL_Surface* decoded, int orientation)
{
    const bool transposed = transposes(orientation, decoded->w, decoded->h);
    ShownPlan plan = shownPlan(decoded->w, decoded->h, transposed);
    SDL_Surface* shown = nullptr;
    if (plan.valid) {
        ShownBuilder builder(std::move(plan), transposed);
        int offsets[3];
        if (byteOffsets(decoded, offsets))
            feedPacked(decoded, offsets, &builder);
        else
            feedBlitted(decoded, &builder);
        shown = builder.finish();
    }
    return shown;
}

SDL_Surface* loadShownPicture(const std::string& file, int orientation)
{
    SDL_Surface* shown = nullptr;
    if (pngComplete(file)) {
        shown = readAsJpeg(file) ? loadJpegRows(file, orientation) : nullptr;
        if (!shown)
            shown = loadDecoded(file, orientation);
    }
    return shown;
}
