// The program's entry point: start-up, exit hand-over, opening sequence and slideshow.
#ifndef DOVA_MAIN_H
#define DOVA_MAIN_H

#include <SDL.h>

extern SDL_Surface* screen;   // the 320x240x16 video surface
extern SDL_Joystick* joy;     // joystick 0, or null; opened only so button events arrive

// Exit handler: shuts SDL down and replaces the process with the device menu.
void Terminate();

#endif
