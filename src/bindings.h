// The one table type every screen, the show and the abort test read their input through.
#ifndef DOVA_BINDINGS_H
#define DOVA_BINDINGS_H

#include "gp2xbuttons.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>

// One input bound to an action: a button press, a key press, or either.
template <class Action>
struct Binding {
    Gp2xButton button;  // None: no button
    SDLKey key;         // SDLK_UNKNOWN: no key
    bool needsCtrl;     // the key counts only while a Ctrl key is held
    Action action;
};

// True when e presses b's button, or b's key (with Ctrl when b needs it). Releases, the quit
// request and every other event match nothing.
template <class Action>
bool matches(const Binding<Action>& b, const SDL_Event& e)
{
    if (e.type == SDL_JOYBUTTONDOWN)
        return b.button != Gp2xButton::None && e.jbutton.button == static_cast<int>(b.button);
    if (e.type == SDL_KEYDOWN)
        return b.key != SDLK_UNKNOWN && e.key.keysym.sym == b.key
               && (!b.needsCtrl || (e.key.keysym.mod & KMOD_CTRL) != 0);
    return false;
}

// The action of the first binding in table that e matches, else none.
template <class Action, size_t N>
Action firstAction(const Binding<Action> (&table)[N], const SDL_Event& e, Action none)
{
    const Binding<Action>* hit =
        std::find_if(table, table + N, [&e](const Binding<Action>& b) { return matches(b, e); });
    return hit == table + N ? none : hit->action;
}

#endif
