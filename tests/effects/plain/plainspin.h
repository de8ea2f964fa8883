// The four spins as first written, the frame behind blitted whole and then sdlRotoZoom over it:
// the reference form of the shipped spins, which differ only in which picture turns and which way.
#ifndef DOVA_PLAINSPIN_H
#define DOVA_PLAINSPIN_H

#include "effectloop.h"

// zoomOut: the old picture shrinks away over the new one, else the new grows over the old;
// right: the angle grows with the clock, else it falls from a whole turn.
inline void runPlainSpin(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame,
                         bool zoomOut, bool right)
{
    SDL_Surface* const background = zoomOut ? newFrame : oldFrame;
    SDL_Surface* const turned = zoomOut ? oldFrame : newFrame;
    runEffectLoop(screen, 1000, [&](int v) {
        SDL_BlitSurface(background, nullptr, screen, nullptr);
        // Single precision where floats meet, double for the product with the turn.
        const float zoom = zoomOut ? 1.0f - float(v) / 1000.0f : float(v) / 1000.0f;
        const float angle = right ? float(double(float(v)) * 6.283185 / 1000.0)
                                  : float(double(1.0f - float(v) / 1000.0f) * 6.283185);
        sdlRotoZoom(turned, screen, zoom, angle, 1);
    });
    // The zoom-outs leave the new picture on the screen whatever the last pass drew; not presented.
    if (zoomOut)
        SDL_BlitSurface(newFrame, nullptr, screen, nullptr);
}

#endif
