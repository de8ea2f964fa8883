// Zoom in rotating right: the new picture grows from a point over the old one, turning clockwise.
#include "spin.h"

const char* dova_pluginName()
{
    return "Zoom in rotating right";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runEffectLoop(screen, 1000, [&](int v) {
        // Single precision where floats meet, double for the product with the turn.
        const float zoom = float(v) / 1000.0f;
        const float angle = float(double(float(v)) * kFullTurn / 1000.0);
        sdlRotoZoomOver(newFrame, oldFrame, screen, zoom, angle);
    });
}
