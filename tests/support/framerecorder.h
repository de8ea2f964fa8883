// Every frame presented on the screen in a test process, kept in order: what the tests' one
// SDL_Flip stand-in (flipstandin.c) hands over, for the tests that watch the screen.
#ifndef DOVA_FRAMERECORDER_H
#define DOVA_FRAMERECORDER_H

#include <SDL.h>
#include <vector>

// A 16-bit surface's pixels, row after row without the pitch padding.
using Frame = std::vector<Uint16>;
Frame frameOf(SDL_Surface* s);

// The video surface as it was at each SDL_Flip since the last clearFrames().
const std::vector<Frame>& capturedFrames();
void clearFrames();

// Called after each frame is kept; null: none.
void onFramePresented(void (*presented)());

#endif
