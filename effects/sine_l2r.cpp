// Sine scroll left to right: rows of the new picture sweep in from the left along a sine.
#include "sinesweep.h"

const char* dova_pluginName()
{
    return "Sinus scroll left to right";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runSineSweep(screen, oldFrame, newFrame, [&](int y, int o, auto blit) {
        // Two rows high: the next row's blits redraw row y + 1 unless that row is done.
        const int w = screen->w;
        SDL_Rect s{0, Sint16(y), Uint16(w + 1 - o), 2};
        SDL_Rect d{Sint16(o), Sint16(y), 0, 0};
        blit(oldFrame, &s, &d);
        s.x = Sint16(w - 1 - o);
        s.w = Uint16(w);
        d.x = 0;
        blit(newFrame, &s, &d);
    });
}
