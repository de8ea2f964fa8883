// The plain form of the shown picture: convert, turn and the 16.16 box-filter scaler.
#include "plainshown.h"

#include "screensize.h"
#include "surfaces.h"

#include <cstdint>
#include <cstring>

namespace {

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
SDL_Surface* turnedCopy(SDL_Surface* converted, const PictureTurn& t)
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

SDL_Surface* plainTurned(SDL_Surface* decoded, const PictureTurn& turn, const SDL_PixelFormat* format)
{
    return turnedCopy(convert(decoded, format), turn);
}

SDL_Surface* plainScaled(SDL_Surface* picture, double zoom, double angle)
{
    const ScaleGeometry g = scaleGeometry(picture->w, picture->h, zoom, angle);
    if (!g.valid)
        return nullptr;
    SDL_Surface* scaled = sdlCreateSurfaceIn(picture->format, g.width, g.height);
    sdlLock(scaled);
    sdlLock(picture);
    scaleKernel(picture, scaled, g);
    sdlUnlock(picture);
    sdlUnlock(scaled);
    return scaled;
}

SDL_Surface* plainShown(SDL_Surface* turned)
{
    SDL_Surface* scaled = plainScaled(turned, double(kScreenHeight) / turned->h, 0.0);
    if (!scaled || scaled->w <= kScreenWidth)
        return scaled;
    SDL_Surface* shown = sdlCreateSurfaceIn(scaled->format, kScreenWidth, scaled->h);
    sdlLock(shown);
    sdlLock(scaled);
    for (int y = 0; y < scaled->h; ++y)
        memcpy(static_cast<Uint8*>(shown->pixels) + y * shown->pitch,
               static_cast<const Uint8*>(scaled->pixels) + y * scaled->pitch, kScreenWidth * 2);
    sdlUnlock(scaled);
    sdlUnlock(shown);
    SDL_FreeSurface(scaled);
    return shown;
}

SDL_Surface* shownPlainFromDecoded(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* format)
{
    SDL_Surface* turned = plainTurned(decoded, shownTurn(tag, orientation, decoded->w, decoded->h), format);
    SDL_Surface* shown = turned ? plainShown(turned) : nullptr;
    SDL_FreeSurface(turned);
    return shown;
}
