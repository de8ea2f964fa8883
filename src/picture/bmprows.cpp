// The one BMP form a 12 MP picture comes in, 24-bit rows without compression: its headers
// read as SDL_image reads them (a 12-byte core header or a longer one), then each row of the
// padded length from where the file header says the pixels start, blue, green, red.
#include "bmprows.h"

#include <unistd.h>
#include <vector>

namespace {

const int kWidestSurface = 16383;  // SDL makes no wider surface
const int kTallestSurface = 65535;

Uint32 le16(const Uint8* p)
{
    return Uint32(p[0]) | Uint32(p[1]) << 8;
}

Uint32 le32(const Uint8* p)
{
    return le16(p) | le16(p + 2) << 16;
}

struct BmpLayout {
    bool taken;
    int width, height;
    bool topDown;
    off_t pixels;
};

// The layout of a 24-bit uncompressed BMP from its headers, or not taken.
BmpLayout layout(int fd)
{
    BmpLayout none{false, 0, 0, false, 0};
    Uint8 h[30];
    if (pread(fd, h, 18, 0) != 18 || h[0] != 'B' || h[1] != 'M')
        return none;
    const Uint32 headerSize = le32(h + 14);
    const bool core = headerSize == 12;
    // Any other header size reads as the 40-byte one. A header cut short is left to IMG_Load,
    // which reads on into values it never set.
    if (pread(fd, h + 18, 12, 18) != 12)
        return none;
    const Sint32 width = core ? Sint32(le16(h + 18)) : Sint32(le32(h + 18));
    long long height = core ? Sint32(le16(h + 20)) : Sint32(le32(h + 22));  // wide enough to negate any
    const Uint32 bits = core ? le16(h + 24) : le16(h + 28);
    Uint8 compression[4] = {0, 0, 0, 0};
    if (!core && pread(fd, compression, 4, 30) != 4)
        return none;
    const bool topDown = height < 0;
    height = topDown ? -height : height;
    if (bits != 24 || le32(compression) != 0 || width <= 0 || width > kWidestSurface || height <= 0
        || height > kTallestSurface)
        return none;
    return BmpLayout{true, width, static_cast<int>(height), topDown, off_t(le32(h + 10))};
}

}  // namespace

RgbRows readBmpRows(int fd, const RgbRowSink& sink)
{
    const BmpLayout bmp = layout(fd);
    if (!bmp.taken || !sink.start(sink.context, bmp.width, bmp.height))
        return RgbRows::declined;
    const size_t pitch = (3 * static_cast<size_t>(bmp.width) + 3) & ~size_t(3);
    std::vector<Uint8> row(pitch), rgb(3 * static_cast<size_t>(bmp.width));
    off_t at = bmp.pixels;
    for (int i = 0; i < bmp.height; ++i, at += off_t(pitch)) {
        if (pread(fd, row.data(), pitch, at) != static_cast<ssize_t>(pitch))
            return RgbRows::failed;
        const int y = bmp.topDown ? i : bmp.height - 1 - i;
        handOnBgrRow(sink, y, bmp.width, row.data(), rgb.data());
    }
    return RgbRows::decoded;
}
