// The shown picture of a PNG, filtered as libpng hands over its rows (pngrows; an interlaced
// one's as their last passes come), each pixel converted as it is read (pngpixels).
#include "shownpng.h"

#include "pictureheader.h"
#include "pngpixels.h"
#include "pngrows.h"
#include "shownfilter.h"
#include "surfaces.h"

#include <memory>

namespace {

// A PNG's rows arrive in IMG_Load's format; each pixel the builder reads is converted as SDL's
// blit of a row of IMG_Load's surface would convert it.
struct PngShown {
    int orientation;
    int tag;
    const SDL_PixelFormat* screen;
    std::unique_ptr<ShownBuilder> builder;
    std::unique_ptr<PngPixels> pixels;
    SDL_Surface* line;  // the blitted row, for a format no converter covers
};

bool startPng(void* context, SDL_Surface* row, int height)
{
    PngShown* shown = static_cast<PngShown*>(context);
    shown->builder = shownBuilder(row->w, height, shown->orientation, shown->tag, shown->screen);
    if (shown->builder) {
        shown->pixels = std::make_unique<PngPixels>(row, shown->screen);
        if (!shown->pixels->covered())
            shown->line = sdlCreateSurfaceIn(shown->screen, row->w, 1);
    }
    return shown->builder != nullptr;
}

JpegPixels pngPixels(void* context, int y)
{
    return static_cast<PngShown*>(context)->builder->pixelsRead(y);
}

bool pngRow(void* context, int y, SDL_Surface* row)
{
    PngShown* shown = static_cast<PngShown*>(context);
    if (!shown->pixels->covered())
        return shown->builder->takeBlitted(y, row, 0, shown->line);
    ShownBuilder* builder = shown->builder.get();
    sdlLock(row);
    const bool wanted = shown->pixels->withReader(static_cast<const Uint8*>(row->pixels), builder->screenPacker(),
                                                 [builder, y](auto read) { return builder->take(y, read); });
    sdlUnlock(row);
    return wanted;
}

}  // namespace

SDL_Surface* loadPngRows(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen,
                         bool* declined)
{
    PngShown shown{orientation, tag, screen, nullptr, nullptr, nullptr};
    const PngRows result = hasTgaName(name) ? PngRows::declined : readPngRows(fd, PngRowSink{&shown, startPng, pngRow, pngPixels});
    SDL_FreeSurface(shown.line);
    *declined = result == PngRows::declined;
    return result == PngRows::decoded ? shown.builder->finish() : nullptr;
}
