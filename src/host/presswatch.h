// Exit presses seen without SDL, while a plug-in that may never pump SDL's queue runs.
#ifndef DOVA_PRESSWATCH_H
#define DOVA_PRESSWATCH_H

// Opens the watch's own ways to the inputs SDL reads, once: the pad's device (where SDL
// finds it: SDL_JOYSTICK_DEVICE, else /dev/input/js0 or /dev/js0) and, under X, a connection
// of its own that gets the window's key presses too. Either may be missing; then that input
// goes unwatched. Main thread, outside a transition.
void openPressWatch();
// Drops the presses the watch's own copies hold from before now. Main thread.
void dropOldPresses();
// True when a press of SELECT or Ctrl+C has come since the last call. A pad that SDL shares
// rather than copies (a FIFO standing in for it) is read only when readShared is set, since
// what the watch reads there SDL never gets. Async-signal-safe.
bool exitPressed(bool readShared);

#endif
