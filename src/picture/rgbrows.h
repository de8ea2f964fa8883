// What the readers of the kinds SDL_image keeps as red, green and blue (or a palette of
// them) hand on: rows of 8-bit components, one at a time.
#ifndef DOVA_RGBROWS_H
#define DOVA_RGBROWS_H

#include "jpegrows.h"

#include <SDL.h>

// What a reader asks of its caller: start learns the size and says whether to go on; pixels
// (may be null: all) says which of row y's pixels row reads; row gets each row as 8-bit red,
// green, blue triples, the colours of IMG_Load's surface, of which only the pixels read are
// set. Rows come in the file's order (a bottom-up BMP's last first), each once. The rows'
// memory stays the reader's.
struct RgbRowSink {
    void* context;
    bool (*start)(void* context, int width, int height);
    JpegPixels (*pixels)(void* context, int y);
    void (*row)(void* context, int y, const Uint8* rgb);
};

enum class RgbRows {
    decoded,   // IMG_Load gives this picture
    declined,  // not one for this reader (IMG_Load decides), or start said no
    failed,    // IMG_Load gives none
};

// Hands row y of blue, green, red triples (as BMP and TGA store them) on to sink, turning only
// the pixels sink reads into red, green, blue in rgb (a row's width of triples).
inline void handOnBgrRow(const RgbRowSink& sink, int y, int width, const Uint8* bgr, Uint8* rgb)
{
    const JpegPixels read = sink.pixels ? sink.pixels(sink.context, y) : JpegPixels{width, nullptr, 0};
    const auto look = [&](int x) {
        const Uint8* p = &bgr[3 * static_cast<size_t>(x)];
        Uint8* out = &rgb[3 * static_cast<size_t>(x)];
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
    };
    for (int x = 0; x < read.leading; ++x)
        look(x);
    for (int k = 0; k < read.count; ++k)
        look(read.picked[k]);
    sink.row(sink.context, y, rgb);
}

#endif
