// The surface tools as one unit: off-screen surfaces and locks (platform/surfaces.h), the
// event queue's helpers (input/events.h) and the rotating zoom (host/rotozoom.h).
#ifndef DOVA_SDLTOOLS_H
#define DOVA_SDLTOOLS_H

#include "events.h"
#include "rotozoom.h"
#include "surfaces.h"

#endif
