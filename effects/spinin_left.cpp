// Zoom in rotating left: the new picture grows from a point over the old one, turning back.
#include "spin.h"

const char* dova_pluginName()
{
    return "Zoom in rotating left";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runEffectLoop(screen, 1000, [&](int v) {
        // Single precision where floats meet, double for the product with the turn.
        const float zoom = float(v) / 1000.0f;
        const float angle = float(double(1.0f - float(v) / 1000.0f) * kFullTurn);
        sdlRotoZoomOver(newFrame, oldFrame, screen, zoom, angle);
    });
}
