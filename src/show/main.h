// The program's entry point: start-up and the hand-over to the device menu at every end; the
// show itself is slideshow.h's.
#ifndef DOVA_MAIN_H
#define DOVA_MAIN_H

#include <SDL.h>

extern SDL_Surface* screen;   // the 320x240x16 video surface
extern SDL_Joystick* joy;     // joystick 0, or null; opened only so button events arrive

// The last step of every end once SDL runs (the hand-over set with setProgramEnd): shuts SDL
// down and replaces the process with the device menu; returns only when that cannot start.
void Terminate();

#endif
