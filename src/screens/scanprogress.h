// The scan's progress on the screen: a pulsing "SCANNING FOR FILES..." while a folder is read.
#ifndef DOVA_SCANPROGRESS_H
#define DOVA_SCANPROGRESS_H

#include "filelist.h"
#include "sdlttf.h"

#include <SDL.h>

// Draws on the video surface of the time it was made, with a renderer of its own over the
// program's font. The message is never erased: each redraw paints it again in the next grey.
class ScanProgressScreen {
public:
    ScanProgressScreen();
    ScanProgressScreen(const ScanProgressScreen&) = delete;
    ScanProgressScreen& operator=(const ScanProgressScreen&) = delete;

    // The next step draws at once, in white; called before every new scan.
    void restart();
    // Redraws the message when more than 50 ms passed since the last redraw; true when SDL's
    // quit request waits (looked for only then): a termination cannot wait for a whole card.
    bool step();
    // One redraw in the current grey, then the grey steps on: 255 down to 95 and back up by
    // tens, a cycle of 32 redraws.
    void draw();
    // What a FileList asks before every entry: step() of this screen.
    const ScanProgress* progress() const { return &asked; }

    Uint32 lastProgressTicks;
    int progressGrey;
    int progressGreyRising;

private:
    SDL_Surface* surface;
    SDLTTF textRenderer;
    ScanProgress asked;
};

#endif
