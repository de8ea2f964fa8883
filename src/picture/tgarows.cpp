// The TGA form a large picture is saved in, 24-bit rows without compression: the header as
// SDL_image reads it (its info field and any colour map skipped), then the rows, blue,
// green, red; a read short of a row leaves the rest of the picture as the zeros SDL_image's
// surface starts with.
#include "tgarows.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {

const int kWidestSurface = 16383;  // SDL makes no wider surface
const Uint8 kTypeRgb = 2;
const Uint8 kNotPlain = 0xC0 | 0x10;  // interleaved, or right to left
const Uint8 kOriginTop = 0x20;

}  // namespace

RgbRows readTgaRows(int fd, const RgbRowSink& sink)
{
    Uint8 h[18];
    if (pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h) || h[2] != kTypeRgb || h[16] != 24
        || (h[17] & kNotPlain) != 0)
        return RgbRows::declined;
    const int width = h[12] | h[13] << 8, height = h[14] | h[15] << 8;
    if (width == 0 || height == 0 || width > kWidestSurface)
        return RgbRows::declined;
    const off_t colourMap = h[1] ? off_t(h[5] | h[6] << 8) * ((h[7] + 7) >> 3) : 0;
    off_t at = 18 + off_t(h[0]) + colourMap;
    if (!sink.start(sink.context, width, height))
        return RgbRows::declined;
    const size_t bytes = 3 * static_cast<size_t>(width);
    std::vector<Uint8> row(bytes), rgb(bytes);
    bool ended = false;
    for (int i = 0; i < height; ++i, at += off_t(bytes)) {
        const ssize_t got = ended ? 0 : pread(fd, row.data(), bytes, at);
        ended = got < static_cast<ssize_t>(bytes);
        if (ended)
            std::fill(row.begin() + (got > 0 ? got : 0), row.end(), 0);
        const int y = (h[17] & kOriginTop) ? i : height - 1 - i;
        handOnBgrRow(sink, y, width, row.data(), rgb.data());
    }
    return RgbRows::decoded;
}
