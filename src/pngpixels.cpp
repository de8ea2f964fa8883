// The PNG row converters: which one a row format takes, and the palette's table through SDL's blit.
#include "pngpixels.h"

#include "sdltools.h"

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

// Every palette index blitted by SDL itself, with the row's palette and colour key, so the
// table is SDL's conversion by construction. False when a surface cannot be made.
bool blitPalette(SDL_Surface* row, const SDL_PixelFormat* screen, Uint16 table[256])
{
    const SDL_Palette* palette = row->format->palette;
    const int count = palette->ncolors < 256 ? palette->ncolors : 256;
    memset(table, 0, 256 * sizeof table[0]);
    if (count < 1)
        return true;
    SDL_Surface* indices = SDL_AllocSurface(SDL_SWSURFACE, count, 1, 8, 0, 0, 0, 0);
    SDL_Surface* line = sdlCreateSurfaceIn(screen, count, 1);
    const bool made = indices && line;
    if (made) {
        SDL_SetColors(indices, palette->colors, 0, count);
        if (row->flags & SDL_SRCCOLORKEY)
            SDL_SetColorKey(indices, SDL_SRCCOLORKEY, row->format->colorkey);
        for (int i = 0; i < count; ++i)
            static_cast<Uint8*>(indices->pixels)[i] = Uint8(i);
        SDL_FillRect(line, nullptr, 0);
        SDL_BlitSurface(indices, nullptr, line, nullptr);
        sdlLock(line);
        memcpy(table, line->pixels, size_t(count) * sizeof table[0]);
        sdlUnlock(line);
    }
    SDL_FreeSurface(indices);
    SDL_FreeSurface(line);
    return made;
}

}  // namespace

PngPixels::PngPixels(SDL_Surface* row, const SDL_PixelFormat* screen) : kind(Kind::none), key{0, 0, 0}, table{}
{
    const SDL_PixelFormat* f = row->format;
    const bool keyed = (row->flags & SDL_SRCCOLORKEY) != 0;
    if (screen->BytesPerPixel != 2 || screen->Amask != 0)
        return;
    if (f->BytesPerPixel == 1 && f->palette) {
        if (blitPalette(row, screen, table))
            kind = Kind::indexed;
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
