// Scroll right to left: the old picture leaves at the left, the new one enters at the right.
#include "effectloop.h"

const char* dova_pluginName()
{
    return "Scroll right to left";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    const int w = screen->w;
    SDL_Rect s{0, 0, 0, Uint16(screen->h)};
    SDL_Rect d{0, 0, 0, 0};
    runEffectLoop(screen, w, [&](int v) {
        s.x = Sint16(v);
        s.w = Uint16(w - v);
        SDL_BlitSurface(oldFrame, &s, screen, nullptr);
        s.x = 0;
        s.w = Uint16(v);
        d.x = Sint16(w - v);
        SDL_BlitSurface(newFrame, &s, screen, &d);
    });
}
