// The whole keyboard and pad: every table of bindings, side by side. A table's bound in
// bindings.h must match its rows here, or the build fails.
#include "bindings.h"

namespace {
using Pad = Gp2xButton;
constexpr SDLKey kNoKey = SDLK_UNKNOWN;
}  // namespace

const Binding<ShowAction> kShowControls[] = {
    {Pad::Select, SDLK_c, true, ShowAction::Quit},
    {Pad::Start, SDLK_RETURN, false, ShowAction::Menu},
    {Pad::L, SDLK_LEFT, false, ShowAction::Previous},
    {Pad::R, SDLK_RIGHT, false, ShowAction::Next},
};

const Binding<TransitionAction> kTransitionControls[] = {
    {Pad::Select, SDLK_c, true, TransitionAction::End},
    {Pad::Start, SDLK_RETURN, false, TransitionAction::End},
};

const Binding<ScreenAction> kMenuControls[] = {
    {Pad::Start, SDLK_RETURN, false, ScreenAction::close},
    {Pad::Down, SDLK_DOWN, false, ScreenAction::down},
    {Pad::Up, SDLK_UP, false, ScreenAction::up},
    {Pad::Stick, kNoKey, false, ScreenAction::open},
    {Pad::B, kNoKey, false, ScreenAction::open},
    {Pad::X, kNoKey, false, ScreenAction::open},
    {Pad::Left, SDLK_LEFT, false, ScreenAction::decrease},
    {Pad::Right, SDLK_RIGHT, false, ScreenAction::increase},
    {Pad::Select, kNoKey, false, ScreenAction::leave},
};

const Binding<ScreenAction> kPathControls[] = {
    {Pad::X, SDLK_x, false, ScreenAction::close},
    {Pad::Start, kNoKey, false, ScreenAction::close},
    {Pad::Up, SDLK_UP, false, ScreenAction::up},
    {Pad::Down, SDLK_DOWN, false, ScreenAction::down},
    {Pad::Stick, SDLK_SPACE, false, ScreenAction::open},
    {Pad::B, kNoKey, false, ScreenAction::open},
};

const Binding<ScreenAction> kNoPicturesControls[] = {
    {Pad::Select, SDLK_c, true, ScreenAction::leave},
    {Pad::Start, SDLK_RETURN, false, ScreenAction::close},
};
