// Reference (plain) form of a shipped plug-in. Zoom in rotating right: the new picture grows from a point over the old one, turning clockwise.
#include "plainspin.h"

const char* dova_pluginName()
{
    return "Zoom in rotating right";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runPlainSpin(screen, oldFrame, newFrame, false, true);
}
