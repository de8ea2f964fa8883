// The host services the plug-ins bind to, as one unit: the transition clock and abort test
// (getPluginTimerValue, pluginMustExit, and initPluginTimer for the registry) and the surface
// services (sdlLock, sdlUnlock, sdlRotoZoom), under the contract that plug-ins are built with.
// The code: the clock and its C names in pluginclock.cpp, the locks in platform/surfaces.cpp,
// the rotating zoom in rotozoom.cpp; its entry points, and the C names of the zoom and the
// locks, in hostservices.cpp.
#ifndef DOVA_DOVAPLUGIN_H
#define DOVA_DOVAPLUGIN_H

#include "dova_plugin.h"
#include "pluginclock.h"
#include "sdltools.h"

#endif
