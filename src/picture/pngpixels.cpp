// The PNG row converters: which one a row format takes, and the tables made through SDL's own blit.
#include "pngpixels.h"

#include "surfaces.h"

#include <algorithm>
#include <cstring>

namespace {

// True when component `mask` (shifted by `shift`) is the byte at `offset` of a pixel of
// `bytes` bytes in memory, as libpng lays out red, green, blue and alpha.
bool byteAt(Uint32 mask, int shift, int bytes, int offset)
{
    const int at = SDL_BYTEORDER == SDL_LIL_ENDIAN ? shift / 8 : bytes - 1 - shift / 8;
    return shift % 8 == 0 && mask == Uint32(0xFF) << shift && at == offset;
}

bool libpngOrder(const SDL_PixelFormat* f, bool alpha)
{
    const int bytes = f->BytesPerPixel;
    return !f->palette && bytes == (alpha ? 4 : 3) && byteAt(f->Rmask, f->Rshift, bytes, 0)
           && byteAt(f->Gmask, f->Gshift, bytes, 1) && byteAt(f->Bmask, f->Bshift, bytes, 2)
           && (alpha ? byteAt(f->Amask, f->Ashift, bytes, 3) : f->Amask == 0);
}

// Pixel values 0 .. w * h - 1 row after row: a palette's indices in its one row, or two-byte values.
void fillValues(SDL_Surface* values)
{
    Uint8* pixels = static_cast<Uint8*>(values->pixels);
    if (values->format->BytesPerPixel == 1) {
        for (int x = 0; x < values->w; ++x)
            pixels[x] = Uint8(x);
    } else {
        for (int y = 0; y < values->h; ++y) {
            Uint16* row = reinterpret_cast<Uint16*>(pixels + y * values->pitch);
            for (int x = 0; x < values->w; ++x)
                row[x] = Uint16(y * values->w + x);
        }
    }
}

// Every pixel value below count (at most 256 in a row, or whole rows of 256) of row's format,
// blitted onto black by SDL itself with the row's palette, colour key and alpha flag, into
// table: SDL's conversion by construction. False when a surface cannot be made.
bool blitValues(SDL_Surface* row, const SDL_PixelFormat* screen, int count, Uint16* table)
{
    const SDL_PixelFormat* f = row->format;
    const int w = count < 256 ? count : 256;
    const int h = count / w;
    SDL_Surface* values
        = SDL_AllocSurface(SDL_SWSURFACE, w, h, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    SDL_Surface* blitted = sdlCreateSurfaceIn(screen, w, h);
    const bool made = values && blitted;
    if (made) {
        if (f->palette)
            SDL_SetColors(values, f->palette->colors, 0, f->palette->ncolors);
        SDL_SetColorKey(values, row->flags & SDL_SRCCOLORKEY, f->colorkey);
        SDL_SetAlpha(values, row->flags & SDL_SRCALPHA, f->alpha);
        fillValues(values);
        SDL_FillRect(blitted, nullptr, 0);
        SDL_BlitSurface(values, nullptr, blitted, nullptr);
        sdlLock(blitted);
        for (int y = 0; y < h; ++y)
            memcpy(table + y * w, static_cast<Uint8*>(blitted->pixels) + y * blitted->pitch, size_t(w) * 2);
        sdlUnlock(blitted);
    }
    SDL_FreeSurface(values);
    SDL_FreeSurface(blitted);
    return made;
}

// The table of a palette's indices (past the palette: black) or of every two-byte value.
bool blitTable(SDL_Surface* row, const SDL_PixelFormat* screen, std::vector<Uint16>* table)
{
    const SDL_Palette* palette = row->format->palette;
    const int count = palette ? std::min(palette->ncolors, 256) : 65536;
    table->assign(palette ? 256 : 65536, 0);
    return count < 1 || blitValues(row, screen, count, table->data());
}

}  // namespace

PngPixels::PngPixels(SDL_Surface* row, const SDL_PixelFormat* screen) : kind(Kind::none), key{0, 0, 0}
{
    const SDL_PixelFormat* f = row->format;
    const bool keyed = (row->flags & SDL_SRCCOLORKEY) != 0;
    if (screen->BytesPerPixel != 2 || screen->Amask != 0)
        return;
    if ((f->BytesPerPixel == 1 && f->palette) || (f->BytesPerPixel == 2 && !f->palette)) {
        if (blitTable(row, screen, &table))
            kind = f->BytesPerPixel == 1 ? Kind::indexed : Kind::twoBytes;
    } else if (libpngOrder(f, false) && !(row->flags & SDL_SRCALPHA)) {
        const Uint32 k = f->colorkey;
        // The blit compares the whole pixel with the key: a key with bits beyond the colours never matches.
        const bool exact = (k & ~(f->Rmask | f->Gmask | f->Bmask)) == 0;
        key[0] = Uint8((k & f->Rmask) >> f->Rshift);
        key[1] = Uint8((k & f->Gmask) >> f->Gshift);
        key[2] = Uint8((k & f->Bmask) >> f->Bshift);
        if (!keyed)
            kind = Kind::rgb;
        else if (exact)
            kind = Kind::keyedRgb;
    } else if (libpngOrder(f, true) && (row->flags & SDL_SRCALPHA) && !keyed) {
        kind = Kind::blended;
    }
}
