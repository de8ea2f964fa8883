// Reference (plain) form of a shipped plug-in. Zoom out rotating right: the old picture shrinks away turning clockwise, uncovering the new.
#include "plainspin.h"

const char* dova_pluginName()
{
    return "Zoom out rotating right";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runPlainSpin(screen, oldFrame, newFrame, true, true);
}
