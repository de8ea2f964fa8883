// The clock loop every transition runs, so that an effect holds only its own frame drawing.
// Offered to C++ plug-in authors beside dova_plugin.h; C plug-ins write the loop themselves.
#ifndef DOVA_EFFECTLOOP_H
#define DOVA_EFFECTLOOP_H

#ifndef __cplusplus
#error "effectloop.h is C++; a C plug-in writes the loop shown at the end of dova_plugin.h"
#endif

#include "dova_plugin.h"

// Runs passes until pluginMustExit() asks to stop (after that pass's frame). Each pass reads
// the clock v on 0..fullScale (more on a late last pass) and, when v > 0, or at every pass
// when everyPass is set, calls drawFrame(v) and presents the screen.
template <class DrawFrame>
inline void runEffectLoop(SDL_Surface* screen, int fullScale, DrawFrame drawFrame,
                          bool everyPass = false)
{
    int stop = 0;
    while (!stop) {
        const int v = getPluginTimerValue(fullScale);
        if (v > 0 || everyPass) {
            drawFrame(v);
            SDL_Flip(screen);
        }
        stop = pluginMustExit();
    }
}

#endif
