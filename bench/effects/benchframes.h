// The screen and two 320x240 frames with distinct patterns, as the effect benches draw from.
#ifndef DOVA_BENCHFRAMES_H
#define DOVA_BENCHFRAMES_H

#include "sdltools.h"

struct Frames {
    // Borrowed from SDL and not freed here; the video mode must be set before a Frames is built,
    // or this is null.
    SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_Surface* oldFrame = sdlCreateSurface(320, 240, 0);
    SDL_Surface* newFrame = sdlCreateSurface(320, 240, 0);
    Frames()
    {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                // pitch is in bytes and may include row padding, so half of it is the row step in
                // 16-bit pixels.
                static_cast<Uint16*>(oldFrame->pixels)[y * oldFrame->pitch / 2 + x] = Uint16(x * 7 + y);
                static_cast<Uint16*>(newFrame->pixels)[y * newFrame->pitch / 2 + x] = Uint16(x + y * 5);
            }
    }
    ~Frames()
    {
        SDL_FreeSurface(oldFrame);
        SDL_FreeSurface(newFrame);
    }
    Frames(const Frames&) = delete;
    Frames& operator=(const Frames&) = delete;
};

#endif
