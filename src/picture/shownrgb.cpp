// The shown picture of a PNM, a BMP or a TGA, filtered as its rows decode (pnmrows, bmprows,
// tgarows): IMG_Load's
// surface is 24-bit red, green, blue or a palette of greys, which SDL's blit packs as the builder
// packs components.
#include "shownrgb.h"

#include "bmprows.h"
#include "pictureheader.h"
#include "pnmrows.h"
#include "shownfilter.h"
#include "tgarows.h"

#include <memory>

namespace {

struct RgbShown {
    int orientation;
    int tag;
    const SDL_PixelFormat* screen;
    std::unique_ptr<ShownBuilder> builder;
};

bool startRows(void* context, int width, int height)
{
    RgbShown* shown = static_cast<RgbShown*>(context);
    shown->builder = shownBuilder(width, height, shown->orientation, shown->tag, shown->screen);
    return shown->builder != nullptr;
}

JpegPixels rowPixels(void* context, int y)
{
    return static_cast<RgbShown*>(context)->builder->pixelsRead(y);
}

void rgbRow(void* context, int y, const Uint8* rgb)
{
    static_cast<RgbShown*>(context)->builder->takeRgb(y, rgb);
}

}  // namespace

SDL_Surface* loadRgbRows(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen,
                         bool* declined)
{
    RgbShown shown{orientation, tag, screen, nullptr};
    const RgbRowSink sink{&shown, startRows, rowPixels, rgbRow};
    RgbRows result = hasTgaName(name) ? readTgaRows(fd, sink) : readPnmRows(fd, sink);
    if (result == RgbRows::declined && !hasTgaName(name))
        result = readBmpRows(fd, sink);
    *declined = result == RgbRows::declined;
    return result == RgbRows::decoded ? shown.builder->finish() : nullptr;
}
