// The sine sweep as the sine scrolls first drew it, two SDL blits per row: the reference form.
#ifndef DOVA_PLAINSWEEP_H
#define DOVA_PLAINSWEEP_H

#include "effectloop.h"

#include <algorithm>
#include <cmath>

// Offset of a row by its index plus the sweep position: -320 (clipped away, the row keeps
// what the screen shows) for the first 240 entries, then a quarter sine rising 0..319.
inline void buildSweepOffsets(int (&offsets)[480])
{
    for (int i = 0; i < 240; ++i) {
        offsets[i] = -320;
        offsets[240 + i] = int((std::sin(i * 0.006545) + 1.0) * 320.0) - 320;
    }
}

// drawRow(y, o) draws screen rows y and y + 1 with the row offset o (two blits).
template <class DrawRow>
inline void runSineSweep(SDL_Surface* screen, DrawRow drawRow)
{
    int offsets[480];
    buildSweepOffsets(offsets);
    int position = 0;
    int previous = 0;
    // The clock never goes back, so the passes that read 0 all come first and leave
    // previous at its start value: it need only be taken on the passes that draw.
    runEffectLoop(screen, 320, [&](int v) {
        if (position <= 479) {
            for (int y = 0; y < 240; ++y)
                if (y + position >= 0 && y + position <= 479)
                    drawRow(y, offsets[y + position]);
            // Beyond 479 nothing more is drawn; the bounds keep a runaway clock in range.
            position = int(std::clamp(position + 2LL * (v - previous), 0LL, 480LL));
        }
        previous = v;
    });
}

#endif
