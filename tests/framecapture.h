// Frames shown by the modal screens, recorded by a test-only SDL_Flip, and reference frames.
#ifndef DOVA_FRAMECAPTURE_H
#define DOVA_FRAMECAPTURE_H

#include <SDL.h>
#include <string>
#include <vector>

// One 320x240 frame, row after row without padding.
using Frame = std::vector<Uint16>;

// Every frame flipped on the video surface since the last clearFrames().
const std::vector<Frame>& capturedFrames();
void clearFrames();

// The frames with runs of identical neighbours folded into one.
std::vector<Frame> distinctFrames();

// A text line to draw on a reference frame.
struct TextLine {
    std::string text;
    int x, y;
    Uint8 r, g, b;
};

// A black frame with the lines drawn by the build folder's Vera.ttf at size 12.
Frame referenceFrame(const std::vector<TextLine>& lines);

// Pixels of `frame` in rows [y0, y1) equal to the screen value of r, g, b.
int countColor(const Frame& frame, int y0, int y1, Uint8 r, Uint8 g, Uint8 b);

#endif
