// The settings and their screens as one unit: the settings record and file (settingsfile.h,
// catalogue/settingsfile.cpp), the settings menu (settingsmenu.h, settingsmenu.cpp), the folder
// chooser with lastpage and lastpageOffset (folderchooser.h, folderchooser.cpp) and the
// no-pictures screen (nopictures.h, nopictures.cpp).
#ifndef DOVA_PROJECTFUNCTIONS_H
#define DOVA_PROJECTFUNCTIONS_H

#include "folderchooser.h"
#include "nopictures.h"
#include "settingsfile.h"
#include "settingsmenu.h"

#endif
