// Every binding of a GP2X button or a key to an action: the one table type and its matcher,
// and the tables of the show, the abort test and each screen (in bindings.cpp).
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

// ---------------------------------------------------------------- the tables

// The slideshow's controls, tested in this order, every one against the same event.
enum class ShowAction { Quit, Menu, Previous, Next };
extern const Binding<ShowAction> kShowControls[4];

// The abort test's: presses that end a transition besides SDL's quit request; they stay
// queued for the show's controls.
enum class TransitionAction { End };
extern const Binding<TransitionAction> kTransitionControls[2];

// The settings menu's, the folder chooser's and the no-pictures screen's; the first row that
// matches decides. SDL's quit request is none of them: every screen leaves on it.
enum class ScreenAction { none, close, leave, up, down, open, decrease, increase };
extern const Binding<ScreenAction> kMenuControls[9];
extern const Binding<ScreenAction> kPathControls[6];
// close: back to the settings menu; leave: quit.
extern const Binding<ScreenAction> kNoPicturesControls[2];

#endif
