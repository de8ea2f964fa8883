// Wipe right to left: the new picture spreads over the standing old one from the right edge.
#include "effectloop.h"

const char* dova_pluginName()
{
    return "Wipe right to left";
}

void dova_fade(SDL_Surface* screen, SDL_Surface*, SDL_Surface* newFrame)
{
    const int w = screen->w;
    // Full width: the blit's clipping at the frame's right edge leaves the v columns wanted.
    SDL_Rect s{0, 0, Uint16(w), Uint16(screen->h)};
    SDL_Rect d{0, 0, 0, 0};
    runEffectLoop(screen, w, [&](int v) {
        s.x = Sint16(w - v);
        d.x = Sint16(w - v);
        SDL_BlitSurface(newFrame, &s, screen, &d);
    });
}
