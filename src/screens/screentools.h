// What the modal screens share: the quit-aware lookup of a screen's action, text colours and a
// black screen.
#ifndef DOVA_SCREENTOOLS_H
#define DOVA_SCREENTOOLS_H

#include "bindings.h"
#include "look.h"
#include "sdlttf.h"

#include <SDL.h>
#include <cstddef>

// A screen's action for e: its table, and leave on SDL's quit request (a termination signal,
// the window closed), which no screen may swallow.
template <size_t N>
ScreenAction quitLeavesOr(const Binding<ScreenAction> (&table)[N], const SDL_Event& e)
{
    return e.type == SDL_QUIT ? ScreenAction::leave : firstAction(table, e, ScreenAction::none);
}

// The font's colour for a text: a colour of the look, or the chosen line's or another's.
void setColor(SDLTTF& font, TextColour colour);
void setColor(SDLTTF& font, bool selected);

// Fills s with black, locked if it must be; not shown until the caller flips it.
void clearScreen(SDL_Surface* s);

#endif
