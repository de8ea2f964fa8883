// The shown picture of a GIF, filtered as its rows decode (gifrows): each palette index the
// filter reads turned into the colour SDL's blit of IMG_Load's surface onto black gives it.
#include "showngif.h"

#include "gifrows.h"
#include "pictureheader.h"
#include "shownfilter.h"

#include <memory>
#include <vector>

namespace {

struct GifShown {
    int orientation;
    int tag;
    const SDL_PixelFormat* screen;
    std::unique_ptr<ShownBuilder> builder;
    // Each index's red, green and blue: the blit packs a palette colour as SDL_MapRGB does, and
    // leaves the black beneath a keyed pixel, which packs as the components 0 do.
    Uint8 colours[256][3];
    std::vector<Uint8> rgb;  // the row's read pixels as components, for the builder
};

bool startGif(void* context, const GifFrame& frame)
{
    GifShown* shown = static_cast<GifShown*>(context);
    shown->builder = shownBuilder(frame.width, frame.height, shown->orientation, shown->tag, shown->screen);
    for (int i = 0; i < 256; ++i) {
        const SDL_Color& c = frame.colours[i];
        const bool keyed = i == frame.key;
        shown->colours[i][0] = keyed ? 0 : c.r;
        shown->colours[i][1] = keyed ? 0 : c.g;
        shown->colours[i][2] = keyed ? 0 : c.b;
    }
    shown->rgb.assign(3 * static_cast<size_t>(frame.width), 0);
    return shown->builder != nullptr;
}

// Only the pixels the builder reads are looked up.
void gifRow(void* context, int y, const Uint8* indices)
{
    GifShown* shown = static_cast<GifShown*>(context);
    const JpegPixels read = shown->builder->pixelsRead(y);
    Uint8* rgb = shown->rgb.data();
    const auto look = [&](int x) {
        const Uint8* c = shown->colours[indices[x]];
        rgb[3 * x] = c[0];
        rgb[3 * x + 1] = c[1];
        rgb[3 * x + 2] = c[2];
    };
    for (int x = 0; x < read.leading; ++x)
        look(x);
    for (int i = 0; i < read.count; ++i)
        look(read.picked[i]);
    if (read.leading > 0 || read.count > 0)
        shown->builder->takeRgb(y, rgb);
}

}  // namespace

SDL_Surface* loadGifRows(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen,
                         bool* declined)
{
    GifShown shown{orientation, tag, screen, nullptr, {}, {}};
    const GifRows result = hasTgaName(name) ? GifRows::declined : readGifRows(fd, GifRowSink{&shown, startGif, gifRow});
    *declined = result == GifRows::declined;
    return result == GifRows::decoded ? shown.builder->finish() : nullptr;
}
