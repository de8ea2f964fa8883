// Wipe left to right: the new picture spreads over the standing old one from the left edge.
#include "effectloop.h"

const char* dova_pluginName()
{
    return "Wipe left to right";
}

void dova_fade(SDL_Surface* screen, SDL_Surface*, SDL_Surface* newFrame)
{
    SDL_Rect s{0, 0, 0, Uint16(screen->h)};
    runEffectLoop(screen, screen->w, [&](int v) {
        s.w = Uint16(v);
        SDL_BlitSurface(newFrame, &s, screen, nullptr);
    });
}
