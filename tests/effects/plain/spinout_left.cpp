// Reference (plain) form of a shipped plug-in. Zoom out rotating left: the old picture shrinks away turning back, uncovering the new.
#include "plainspin.h"

const char* dova_pluginName()
{
    return "Zoom out rotating left";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runPlainSpin(screen, oldFrame, newFrame, true, false);
}
