// Scroll top to bottom: the new picture comes down and pushes the old one out at the bottom.
#include "effectloop.h"

const char* dova_pluginName()
{
    return "Scroll top to bottom";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    const int h = screen->h;
    // Full-size source: the blit's clipping cuts it to the rows inside frame and screen.
    SDL_Rect s{0, 0, Uint16(screen->w), Uint16(h)};
    SDL_Rect d{0, 0, 0, 0};
    runEffectLoop(screen, h, [&](int v) {
        s.y = Sint16(h - v);
        SDL_BlitSurface(newFrame, &s, screen, nullptr);
        s.y = 0;
        d.y = Sint16(v);
        SDL_BlitSurface(oldFrame, &s, screen, &d);
    });
}
