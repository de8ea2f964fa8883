// What the screen tests see of the modal screens: the frames they show (framerecorder.h),
// reference frames, and scripted input paced by what the screen does.
#ifndef DOVA_FRAMECAPTURE_H
#define DOVA_FRAMECAPTURE_H

#include "framerecorder.h"

#include <SDL.h>
#include <string>
#include <vector>

// The captured frames with runs of identical neighbours folded into one.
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

// Feeds `events` to the screen under test, one at a time, from the screen's first presented
// frame on: each is pushed only when the screen polls an empty queue (so it has thrown away
// what waited when it opened), at least `intervalMs` after the one before. The newest script
// alive is the one fed.
class EventScript {
public:
    explicit EventScript(std::vector<SDL_Event> events, Uint32 intervalMs = 30);
    ~EventScript();
    EventScript(const EventScript&) = delete;
    EventScript& operator=(const EventScript&) = delete;

    // Called after each frame recorded and by the SDL_PollEvent stand-in.
    void framePresented();
    void queueEmpty();

private:
    std::vector<SDL_Event> events;
    size_t next;
    Uint32 intervalMs;
    bool started;
    Uint32 lastSent;
    EventScript* previous;
};

#endif
