// The settings menu: a modal screen over the video surface.
#ifndef DOVA_SETTINGSMENU_H
#define DOVA_SETTINGSMENU_H

#include "settingsfile.h"

// Full-screen settings menu over the video surface, modal. Returns the edited settings and
// writes them with saveConfig on START or Return; SELECT and SDL's quit request end the
// process with exit(0) without saving, from the folder chooser too. Choices outside their
// ranges on entry are set to 0.
Config configDialog(Config config);

#endif
