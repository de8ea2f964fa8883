// The shown picture of a PNM, filtered as its rows decode (pnmrows): IMG_Load's surface is 24-bit
// red, green, blue or a palette of greys, which SDL's blit packs as the builder packs components.
#include "shownpnm.h"

#include "pictureheader.h"
#include "pnmrows.h"
#include "shownfilter.h"

#include <memory>

namespace {

struct PnmShown {
    int orientation;
    int tag;
    const SDL_PixelFormat* screen;
    std::unique_ptr<ShownBuilder> builder;
};

bool startPnm(void* context, int width, int height)
{
    PnmShown* shown = static_cast<PnmShown*>(context);
    shown->builder = shownBuilder(width, height, shown->orientation, shown->tag, shown->screen);
    return shown->builder != nullptr;
}

JpegPixels pnmPixels(void* context, int y)
{
    return static_cast<PnmShown*>(context)->builder->pixelsRead(y);
}

void pnmRow(void* context, int y, const Uint8* rgb)
{
    static_cast<PnmShown*>(context)->builder->takeRgb(y, rgb);
}

}  // namespace

SDL_Surface* loadPnmRows(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen,
                         bool* declined)
{
    PnmShown shown{orientation, tag, screen, nullptr};
    const PnmRows result
        = hasTgaName(name) ? PnmRows::declined : readPnmRows(fd, PnmRowSink{&shown, startPnm, pnmPixels, pnmRow});
    *declined = result == PnmRows::declined;
    return result == PnmRows::decoded ? shown.builder->finish() : nullptr;
}
