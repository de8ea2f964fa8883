// Sine scroll right to left: rows of the new picture sweep in from the right along a sine.
#include "sinesweep.h"

const char* dova_pluginName()
{
    return "Sinus scroll right to left";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runSineSweep(screen, oldFrame, newFrame, [&](int y, int o, auto blit) {
        // Two rows high: the next row's blits redraw row y + 1 unless that row is done.
        const int w = screen->w;
        SDL_Rect s{Sint16(o), Sint16(y), Uint16(w - o), 2};
        SDL_Rect d{0, Sint16(y), 0, 0};
        blit(oldFrame, &s, &d);
        s.x = 0;
        s.w = Uint16(w);
        d.x = Sint16(w - 1 - o);
        blit(newFrame, &s, &d);
    });
}
