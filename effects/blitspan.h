// Blits that are plain copies, done row by row by the effects themselves: SDL_BlitSurface's
// own clipping, then the rows copied straight, so that each screen row is written once.
#ifndef DOVA_BLITSPAN_H
#define DOVA_BLITSPAN_H

#include <SDL.h>
#include <cstring>

// True when SDL_BlitSurface(src, ..., dst, ...) copies 16-bit pixels unchanged: one format,
// no colour key, no per-surface alpha, nothing locked or to be locked. Otherwise the
// effects leave the blit to SDL.
inline bool copiesPlainly(const SDL_Surface* src, const SDL_Surface* dst)
{
    const SDL_PixelFormat* a = src->format;
    const SDL_PixelFormat* b = dst->format;
    return a->BitsPerPixel == 16 && b->BitsPerPixel == 16 && a->BytesPerPixel == 2
        && b->BytesPerPixel == 2 && a->Rmask == b->Rmask && a->Gmask == b->Gmask
        && a->Bmask == b->Bmask && a->Amask == b->Amask
        && !(src->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA)) && !src->locked && !dst->locked
        && !SDL_MUSTLOCK(src) && !SDL_MUSTLOCK(dst) && src != dst;
}

// Where a blit lands after clipping: w x h pixels from (srcX, srcY) to (dstX, dstY);
// nothing when w or h is 0 or less.
struct ClippedBlit {
    int srcX, srcY, dstX, dstY, w, h;
};

// One axis of a source rectangle kept inside [0, size): a start before 0 moves the
// destination along with it, a span past the end is cut.
inline void clipToSource(int& srcPos, int& len, int size, Sint16& dstPos)
{
    if (srcPos < 0) {
        len += srcPos;
        dstPos = Sint16(dstPos - srcPos);
        srcPos = 0;
    }
    if (size - srcPos < len)
        len = size - srcPos;
}

// One axis of the destination kept inside the clip span [clipPos, clipPos + clipLen): a start
// before it moves the source along with it, a span past its end is cut.
inline void clipToDestination(int& srcPos, int& len, Sint16& dstPos, int clipPos, int clipLen)
{
    int d = clipPos - dstPos;
    if (d > 0) {
        len -= d;
        dstPos = Sint16(dstPos + d);
        srcPos += d;
    }
    d = dstPos + len - clipPos - clipLen;
    if (d > 0)
        len -= d;
}

// SDL 1.2's SDL_UpperBlit clipping to the letter, including its changes to *dstRect (a
// caller that reuses the rectangle for the next blit sees what SDL would leave there).
// A null srcRect is the whole of src, a null dstRect the point (0, 0).
inline ClippedBlit clipBlit(const SDL_Surface* src, const SDL_Rect* srcRect,
                            const SDL_Surface* dst, SDL_Rect* dstRect)
{
    SDL_Rect origin{0, 0, 0, 0};
    if (!dstRect)
        dstRect = &origin;
    int srcX = 0, srcY = 0, w = src->w, h = src->h;
    if (srcRect) {
        srcX = srcRect->x;
        w = srcRect->w;
        clipToSource(srcX, w, src->w, dstRect->x);
        srcY = srcRect->y;
        h = srcRect->h;
        clipToSource(srcY, h, src->h, dstRect->y);
    }
    const SDL_Rect& clip = dst->clip_rect;
    clipToDestination(srcX, w, dstRect->x, clip.x, clip.w);
    clipToDestination(srcY, h, dstRect->y, clip.y, clip.h);
    if (w > 0 && h > 0) {
        dstRect->w = Uint16(w);
        dstRect->h = Uint16(h);
    } else {
        dstRect->w = dstRect->h = 0;
    }
    return {srcX, srcY, dstRect->x, dstRect->y, w, h};
}

// One piece of a screen row: columns [x0, x1) take src[x + shift].
struct RowLayer {
    const Uint16* src;
    int shift;
    int x0, x1;
};

// Writes out[a, b) from the topmost of layers[0..n) (the last is on top) covering each
// column, leaving columns that none covers: every pixel of the row is written at most once.
inline void paintRow(Uint16* out, int a, int b, const RowLayer* layers, int n)
{
    while (a < b && n > 0) {
        const RowLayer& top = layers[n - 1];
        const int from = a > top.x0 ? a : top.x0;
        const int to = b < top.x1 ? b : top.x1;
        --n;
        if (from >= to)
            continue;
        paintRow(out, a, from, layers, n);
        std::memcpy(out + from, top.src + from + top.shift, size_t(to - from) * sizeof(Uint16));
        a = to;
    }
}

#endif
