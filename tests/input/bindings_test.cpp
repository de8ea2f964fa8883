// The shared input matcher: which events a binding catches, and first-match lookup.
#include "bindings.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

enum class Act { none, quit, menu, open };

const Binding<Act> kTable[] = {
    {Pad::Select, SDLK_c, true, Act::quit},
    {Pad::Start, SDLK_RETURN, false, Act::menu},
    {Pad::B, SDLK_UNKNOWN, false, Act::open},
    {Pad::None, SDLK_SPACE, false, Act::open},
};

}  // namespace

TEST(Bindings, PressesMatchTheirButtonOrKeyOnly)
{
    struct Case {
        const char* what;
        SDL_Event event;
        Act expected;
    };
    const Case cases[] = {
        {"button", buttonDown(Pad::Select), Act::quit},
        {"key with left Ctrl", keyDown(SDLK_c, KMOD_LCTRL), Act::quit},
        {"key with right Ctrl and Shift", keyDown(SDLK_c, SDLMod(KMOD_RCTRL | KMOD_SHIFT)), Act::quit},
        {"key without the Ctrl it needs", keyDown(SDLK_c), Act::none},
        {"key needing no Ctrl, Ctrl held", keyDown(SDLK_RETURN, KMOD_LCTRL), Act::menu},
        {"button-only binding", buttonDown(Pad::B), Act::open},
        {"key-only binding", keyDown(SDLK_SPACE), Act::open},
        {"button release", buttonUp(Pad::Start), Act::none},
        {"key release", keyUp(SDLK_RETURN), Act::none},
        {"quit request", quitEvent(), Act::none},
        {"unbound button", buttonDown(Pad::A), Act::none},
        // A binding without a key must not catch a key SDL could not name.
        {"unknown key", keyDown(SDLK_UNKNOWN), Act::none},
        // Button numbers and key symbols are apart: key 8 is not START, button 32 not Space.
        {"key symbol equal to a bound button", keyDown(SDLK_BACKSPACE), Act::none},
        {"button number equal to a bound key", buttonDown(int(SDLK_SPACE)), Act::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstAction(kTable, c.event, Act::none), c.expected) << c.what;
}

TEST(Bindings, FirstMatchingRowWins)
{
    const Binding<Act> table[] = {
        {Pad::Start, SDLK_UNKNOWN, false, Act::menu},
        {Pad::Start, SDLK_RETURN, false, Act::quit},
    };
    EXPECT_EQ(firstAction(table, buttonDown(Pad::Start), Act::none), Act::menu);
    EXPECT_EQ(firstAction(table, keyDown(SDLK_RETURN), Act::none), Act::quit);
}
