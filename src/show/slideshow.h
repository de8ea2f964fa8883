// The show: the opening sequence through the settings menu to a folder with pictures, then the
// slideshow loop and its controls.
#ifndef DOVA_SLIDESHOW_H
#define DOVA_SLIDESHOW_H

// Runs the opening sequence and the show on the global screen (main.h), which start-up has
// set, and returns when the show is quit (SELECT, Ctrl+C, SDL's quit request). The other ends
// the user asks for end the program with status 0 from inside: leaving the settings menu, the
// no-pictures screen's quit, a quit request during a scan or a decode.
void runShow();

#endif
