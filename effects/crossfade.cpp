// Cross-fade: the new picture blends in over the old one by SDL's per-surface alpha.
#include "blend565.h"
#include "effectloop.h"

#include <algorithm>

const char* dova_pluginName()
{
    // The name users see in the menu, odd spelling and all; a saved choice is its index.
    return "Fade transpdstarent";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runEffectLoop(screen, 255, [&](int v) {
        // A late last pass reads past 255: held there, never wrapped round by Uint8.
        const int alpha = std::clamp(v, 0, 255);
        SDL_SetAlpha(newFrame, SDL_SRCALPHA, Uint8(alpha));
        SDL_SetAlpha(oldFrame, SDL_SRCALPHA, Uint8(255 - alpha));
        // Both blends in one pass over the screen where SDL's arithmetic is known to the bit;
        // SDL's blits refuse a locked screen, so only that pass locks it.
        if (fadesIn565(screen, oldFrame, newFrame)) {
            sdlLock(screen);
            crossFade565(screen, oldFrame, newFrame);
            sdlUnlock(screen);
        } else {
            SDL_BlitSurface(oldFrame, nullptr, screen, nullptr);
            SDL_BlitSurface(newFrame, nullptr, screen, nullptr);
        }
    }, true);
}
