// Scroll left to right: the new picture enters at the left and pushes the old one out.
#include "effectloop.h"

const char* dova_pluginName()
{
    return "Scroll left to right";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    const int w = screen->w;
    SDL_Rect s{0, 0, 0, Uint16(screen->h)};
    SDL_Rect d{0, 0, 0, 0};
    runEffectLoop(screen, w, [&](int v) {
        s.x = Sint16(w - v);
        s.w = Uint16(v);
        SDL_BlitSurface(newFrame, &s, screen, nullptr);
        s.x = 0;
        s.w = Uint16(w - v);
        d.x = Sint16(v);
        SDL_BlitSurface(oldFrame, &s, screen, &d);
    });
}
