// The transition clock and abort test that the executable offers its plug-ins.
#ifndef DOVA_PLUGINCLOCK_H
#define DOVA_PLUGINCLOCK_H

#include <SDL.h>

// The clock's state: SDL tick count at the start of the current transition and its length
// in milliseconds. 0 at program start; written only by initPluginTimer.
extern Uint32 pluginInternalTimer;
extern Uint32 pluginInternalTime;

// Starts the clock for a transition of `duration` ms. For the registry only.
void initPluginTimer(unsigned int duration);

// Elapsed part of the transition scaled to 0..fullScale in single precision (so it can be
// one below the exact quotient); above fullScale once the duration has passed. A duration
// of 0 gives fullScale; results beyond int's range are clamped to INT_MIN / INT_MAX.
// Host service for plug-ins.
int getPluginTimerValue(int fullScale);

// 1 when the transition must end: the elapsed time is above the duration (the queue is then
// left alone), or the first waiting key press, button press or quit request is an exit
// request (quit, Ctrl+C, Return, SELECT, START), which stays queued. Any other such press is
// removed, one per call, and 0 returned; releases and other events are never touched.
// Host service for plug-ins.
int pluginMustExit();

#endif
