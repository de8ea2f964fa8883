// Wipe top to bottom: the new picture spreads over the standing old one from the top edge.
#include "effectloop.h"

const char* dova_pluginName()
{
    return "Wipe top to bottom";
}

void dova_fade(SDL_Surface* screen, SDL_Surface*, SDL_Surface* newFrame)
{
    SDL_Rect s{0, 0, Uint16(screen->w), 0};
    runEffectLoop(screen, screen->h, [&](int v) {
        s.h = Uint16(v);
        SDL_BlitSurface(newFrame, &s, screen, nullptr);
    });
}
