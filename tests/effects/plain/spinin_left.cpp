// Reference (plain) form of a shipped plug-in. Zoom in rotating left: the new picture grows from a point over the old one, turning back.
#include "plainspin.h"

const char* dova_pluginName()
{
    return "Zoom in rotating left";
}

void dova_fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    runPlainSpin(screen, oldFrame, newFrame, false, false);
}
