// The modal screens' shared pieces.
#include "screentools.h"

#include "surfaces.h"

void setColor(SDLTTF& font, TextColour colour)
{
    font.setForegroundColor(colour.r, colour.g, colour.b);
}

void setColor(SDLTTF& font, bool selected)
{
    setColor(font, selected ? kSelectedColour : kPlainColour);
}

void clearScreen(SDL_Surface* s)
{
    sdlLock(s);
    SDL_FillRect(s, nullptr, 0);
    sdlUnlock(s);
}
