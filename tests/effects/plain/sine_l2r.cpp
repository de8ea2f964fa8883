// Reference (plain) form of a shipped plug-in. Sine scroll left to right: rows of the new picture sweep in from the left along a sine.
#include "plainsweep.h"

const char* dova_pluginName()
{
    return "Sinus scroll left to right";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runSineSweep(screen, [&](int y, int o) {
        // Two rows high: the next row's blits redraw row y + 1 unless that row is done.
        SDL_Rect s{0, Sint16(y), Uint16(321 - o), 2};
        SDL_Rect d{Sint16(o), Sint16(y), 0, 0};
        SDL_BlitSurface(oldFrame, &s, screen, &d);
        s.x = Sint16(319 - o);
        s.w = 320;
        d.x = 0;
        SDL_BlitSurface(newFrame, &s, screen, &d);
    });
}
