// Wipe bottom to top: the new picture spreads over the standing old one from the bottom edge.
#include "effectloop.h"

const char* dova_pluginName()
{
    return "Wipe bottom to top";
}

void dova_fade(SDL_Surface* screen, SDL_Surface*, SDL_Surface* newFrame)
{
    const int h = screen->h;
    // Full height: the blit's clipping at the frame's bottom edge leaves the v rows wanted.
    SDL_Rect s{0, 0, Uint16(screen->w), Uint16(h)};
    SDL_Rect d{0, 0, 0, 0};
    runEffectLoop(screen, h, [&](int v) {
        s.y = Sint16(h - v);
        d.y = Sint16(h - v);
        SDL_BlitSurface(newFrame, &s, screen, &d);
    });
}
