// The settings menu: a modal screen over the video surface.
#ifndef DOVA_SETTINGSMENU_H
#define DOVA_SETTINGSMENU_H

#include "settingsfile.h"

// How the settings menu was left.
struct MenuAnswer {
    Config config;  // the edited settings, as saved; when leave, the settings it was given
    bool leave;     // SELECT or SDL's quit request in the menu, the quit request in its chooser
};

// Full-screen settings menu over the video surface, modal. On START or Return it writes the
// edited settings with saveConfig and answers them; on SELECT or SDL's quit request (from the
// folder chooser too) it answers leave at once, saving nothing and leaving the screen as it
// is: the caller ends the program. Choices outside their ranges on entry are set to 0.
MenuAnswer settingsMenu(Config config);

// settingsMenu's edited settings; a leave answer ends the program with status 0.
Config configDialog(Config config);

#endif
