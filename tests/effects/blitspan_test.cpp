// The effects' own blit clipping against SDL_BlitSurface: the rectangle SDL leaves and the
// pixels it copies, over a grid of source, destination and clip rectangles.
#include "blitspan.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

SDL_Surface* surface565(int w, int h)
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
}

void fill(SDL_Surface* s, Uint16 base)
{
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            static_cast<Uint16*>(s->pixels)[y * (s->pitch / 2) + x] = Uint16(base + y * 64 + x);
}

// The copy an effect makes from clipBlit's answer.
void copyClipped(SDL_Surface* src, SDL_Surface* dst, const ClippedBlit& at)
{
    if (at.w <= 0 || at.h <= 0)
        return;
    for (int y = 0; y < at.h; ++y)
        memcpy(static_cast<Uint8*>(dst->pixels) + (at.dstY + y) * dst->pitch + at.dstX * 2,
               static_cast<const Uint8*>(src->pixels) + (at.srcY + y) * src->pitch + at.srcX * 2,
               size_t(at.w) * 2);
}

bool samePixels(SDL_Surface* a, SDL_Surface* b)
{
    for (int y = 0; y < a->h; ++y)
        if (memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch,
                   static_cast<Uint8*>(b->pixels) + y * b->pitch, size_t(a->w) * 2) != 0)
            return false;
    return true;
}

}  // namespace

TEST(BlitSpan, ClipsLikeSdlBlitSurface)
{
    SDL_Surface* src = surface565(40, 30);
    SDL_Surface* bySdl = surface565(50, 40);
    SDL_Surface* byClip = surface565(50, 40);
    ASSERT_TRUE(src && bySdl && byClip);
    fill(src, 0x1000);
    ASSERT_TRUE(copiesPlainly(src, bySdl));
    // Null rectangles stand for the whole source and the point (0, 0).
    std::vector<const SDL_Rect*> srcRects{nullptr};
    std::vector<SDL_Rect> srcCases;
    for (Sint16 x : {-45, -5, 0, 7, 38, 41})
        for (Uint16 w : {0, 10, 60})
            srcCases.push_back({x, Sint16(x / 2 + 3), w, Uint16(w / 2 + 1)});
    for (const SDL_Rect& r : srcCases)
        srcRects.push_back(&r);
    std::vector<SDL_Rect> dstCases;
    for (Sint16 x : {-60, -3, 0, 12, 45, 55})
        for (Sint16 y : {-8, 0, 33})
            dstCases.push_back({x, y, 7, 9});  // a destination's own size is ignored
    const SDL_Rect clips[] = {{0, 0, 50, 40}, {5, 4, 30, 20}, {49, 39, 1, 1}};
    for (const SDL_Rect& clip : clips)
        for (const SDL_Rect* srcRect : srcRects)
            for (size_t d = 0; d <= dstCases.size(); ++d) {
                SDL_Rect atSdl = d < dstCases.size() ? dstCases[d] : SDL_Rect{};
                SDL_Rect atClip = atSdl;
                SDL_Rect* sdlRect = d < dstCases.size() ? &atSdl : nullptr;
                SDL_Rect* clipRect = d < dstCases.size() ? &atClip : nullptr;
                SCOPED_TRACE(::testing::Message()
                             << "clip " << clip.x << "," << clip.y << " source "
                             << (srcRect ? srcRect->x : 999) << "," << (srcRect ? srcRect->w : 999)
                             << " destination " << (sdlRect ? sdlRect->x : 999) << ","
                             << (sdlRect ? sdlRect->y : 999));
                for (SDL_Surface* s : {bySdl, byClip}) {
                    fill(s, 0x8000);
                    SDL_SetClipRect(s, &clip);
                }
                SDL_BlitSurface(src, const_cast<SDL_Rect*>(srcRect), bySdl, sdlRect);
                copyClipped(src, byClip, clipBlit(src, srcRect, byClip, clipRect));
                if (sdlRect) {
                    EXPECT_EQ(atClip.x, atSdl.x);
                    EXPECT_EQ(atClip.y, atSdl.y);
                    EXPECT_EQ(atClip.w, atSdl.w);
                    EXPECT_EQ(atClip.h, atSdl.h);
                }
                EXPECT_TRUE(samePixels(bySdl, byClip));
            }
    for (SDL_Surface* s : {src, bySdl, byClip})
        SDL_FreeSurface(s);
}
