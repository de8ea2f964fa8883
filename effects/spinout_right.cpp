// Zoom out rotating right: the old picture shrinks away turning clockwise, uncovering the new.
#include "spin.h"

const char* dova_pluginName()
{
    return "Zoom out rotating right";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runEffectLoop(screen, 1000, [&](int v) {
        // Single precision where floats meet, double for the product with the turn.
        const float zoom = 1.0f - float(v) / 1000.0f;
        const float angle = float(double(float(v)) * kFullTurn / 1000.0);
        sdlRotoZoomOver(oldFrame, newFrame, screen, zoom, angle);
    });
    // Leave the new picture on the screen whatever the last pass drew; not presented.
    SDL_BlitSurface(newFrame, nullptr, screen, nullptr);
}
