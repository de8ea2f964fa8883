// A decoded PNG row's pixels in the screen's 16-bit format, one at a time and each exactly as
// SDL's blit of the whole row onto black makes it, so that only the pixels used are converted.
#ifndef DOVA_PNGPIXELS_H
#define DOVA_PNGPIXELS_H

#include <SDL.h>
#include <vector>

class PngPixels {
public:
    // row: the PNG decoder's one-row surface (format, palette, colour key and alpha flag as
    // they stay for the whole picture); screen: a 16-bit format without alpha.
    PngPixels(SDL_Surface* row, const SDL_PixelFormat* screen);

    // False for a row format no converter here covers: SDL's blit must convert those rows.
    bool covered() const { return kind != Kind::none; }

    // Calls use(read) and returns its result, read(x) giving pixel x of row (the row surface's
    // pixels) in the screen's format; pack.pack(r, g, b) must pack 8-bit components as
    // SDL_MapRGB does into the screen's format. Only when covered().
    template <class Pack, class Use>
    bool withReader(const Uint8* row, const Pack& pack, Use use) const
    {
        switch (kind) {
        case Kind::indexed:
            return use([values = table.data(), row](int x) { return values[row[x]]; });
        case Kind::twoBytes:
            return use([values = table.data(), pixels = reinterpret_cast<const Uint16*>(row)](int x) {
                return values[pixels[x]];
            });
        case Kind::rgb:
            return use([row, &pack](int x) {
                const Uint8* p = row + 3 * x;
                return pack.pack(p[0], p[1], p[2]);
            });
        case Kind::keyedRgb:
            return use([this, row, &pack](int x) {
                const Uint8* p = row + 3 * x;
                const bool keyed = p[0] == key[0] && p[1] == key[1] && p[2] == key[2];
                return keyed ? Uint16(0) : pack.pack(p[0], p[1], p[2]);
            });
        default:
            return use([row, &pack](int x) {
                const Uint8* p = row + 4 * x;
                const unsigned a = p[3];
                return pack.pack(onBlack(p[0], a), onBlack(p[1], a), onBlack(p[2], a));
            });
        }
    }

private:
    enum class Kind { none, indexed, twoBytes, rgb, keyedRgb, blended };

    // SDL's per-pixel alpha blend, ((s - d) * a + 255) / 256 + d, onto a black destination.
    static unsigned onBlack(unsigned c, unsigned a) { return (c * a + 255) >> 8; }

    Kind kind;
    Uint8 key[3];  // keyedRgb: the colour key's red, green and blue
    // indexed: each index as blitted (an index past the palette is black); twoBytes: each value
    // as blitted (libpng's grey with a key expanded to alpha makes such rows)
    std::vector<Uint16> table;
};

#endif
