// The settings menu: a table of lines, each with its text and what Left and Right do.
#include "settingsmenu.h"

#include "folderchooser.h"
#include "misctools.h"
#include "programend.h"
#include "screentools.h"
#include "surfaces.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

using Action = ScreenAction;

// A pause between looks at the queue; the menu redraws only after a press that acts.
const Uint32 kMenuPollMs = 50;
// Menu layout: the title at the top left, line i in row 2(i + 1), indented.
const int kMenuIndent = 10;

// Seconds stay within what "seconds x 1000" can hold as an unsigned 32-bit number of ms.
const int kMaxSeconds = static_cast<int>(UINT32_MAX / 1000u);

struct MenuState {
    std::string folder;
    int delaySeconds;
    int orientation;
    int displayOrder;
    int showFilename;
    int fadePlugin;
    int fadeSeconds;
    int fadeCount;
    int line;
    bool closing;
    bool leaving;  // the answer is leave; nothing more is handled
};

const char* const kOrientationLabels[] = {"Horizontal", "Vertical", "Fit best"};
const char* const kOrderLabels[] = {"Random", "Alphabetical"};
const char* const kCaptionLabels[] = {"No", "Yes"};

int inRangeOrZero(int value, int last)
{
    return value >= 0 && value <= last ? value : 0;
}

// value + direction when that stays within [lo, hi]; nothing wraps.
int stepWithin(int value, int direction, int lo, int hi)
{
    long long next = static_cast<long long>(value) + direction;
    return next >= lo && next <= hi ? static_cast<int>(next) : value;
}

MenuState menuStateOf(const Config& c)
{
    MenuState m;
    m.folder = c.path;
    m.delaySeconds = static_cast<int>(c.delay / 1000u);
    m.orientation = inRangeOrZero(c.orientation, 2);
    m.displayOrder = inRangeOrZero(c.displayOrder, 1);
    m.showFilename = inRangeOrZero(c.showFilename, 1);
    m.fadeCount = static_cast<int>(std::min<size_t>(c.fadePluginNames.size(), INT_MAX));
    m.fadePlugin = inRangeOrZero(c.fadePlugin, m.fadeCount - 1);
    m.fadeSeconds = static_cast<int>(c.fadeTime / 1000u);
    m.line = 0;
    m.closing = false;
    m.leaving = false;
    return m;
}

Config resultOf(const MenuState& m, const Config& original)
{
    Config r = original;
    r.path = m.folder;
    r.delay = static_cast<unsigned int>(m.delaySeconds) * 1000u;
    r.orientation = m.orientation;
    r.displayOrder = m.displayOrder;
    r.showFilename = m.showFilename;
    r.fadePlugin = m.fadePlugin;
    r.fadeTime = static_cast<unsigned int>(m.fadeSeconds) * 1000u;
    return r;
}

void choosePath(MenuState& m, int)
{
    const ChooserAnswer chosen = chooseFolder(m.folder);
    if (chosen.leave)
        m.leaving = true;
    else
        m.folder = chosen.folder;
}
void stepDelay(MenuState& m, int d) { m.delaySeconds = stepWithin(m.delaySeconds, d, 0, kMaxSeconds); }
void stepOrientation(MenuState& m, int d) { m.orientation = stepWithin(m.orientation, d, 0, 2); }
void stepOrder(MenuState& m, int d) { m.displayOrder = d < 0 ? 0 : 1; }
void stepCaption(MenuState& m, int d) { m.showFilename = d < 0 ? 0 : 1; }
void stepFade(MenuState& m, int d) { m.fadePlugin = stepWithin(m.fadePlugin, d, 0, std::max(m.fadeCount - 1, 0)); }
void stepFadeTime(MenuState& m, int d) { m.fadeSeconds = stepWithin(m.fadeSeconds, d, 1, kMaxSeconds); }

std::string pathText(const MenuState&, const Config&) { return "SELECT PATH"; }
std::string delayText(const MenuState& m, const Config&) { return "DELAY: " + intToString(m.delaySeconds) + "s"; }
std::string orientationText(const MenuState& m, const Config&)
{
    return std::string("ORIENTATION: ") + kOrientationLabels[m.orientation];
}
std::string orderText(const MenuState& m, const Config&)
{
    return std::string("DISPLAY ORDER: ") + kOrderLabels[m.displayOrder];
}
std::string captionText(const MenuState& m, const Config&)
{
    return std::string("SHOW FILENAME: ") + kCaptionLabels[m.showFilename];
}
std::string fadeText(const MenuState& m, const Config& c)
{
    return "FADE PLUGINS: " + (m.fadeCount > 0 ? c.fadePluginNames[m.fadePlugin] : std::string());
}
std::string fadeTimeText(const MenuState& m, const Config&) { return "FADE TIME: " + intToString(m.fadeSeconds) + "s"; }

// The menu's lines in screen order: their text and what Left (-1) and Right (+1) do.
struct MenuLine {
    std::string (*text)(const MenuState&, const Config&);
    void (*step)(MenuState&, int direction);
};

const MenuLine kMenuLines[] = {
    {pathText, choosePath},       {delayText, stepDelay},     {orientationText, stepOrientation},
    {orderText, stepOrder},       {captionText, stepCaption}, {fadeText, stepFade},
    {fadeTimeText, stepFadeTime},
};
const int kMenuLineCount = static_cast<int>(sizeof kMenuLines / sizeof kMenuLines[0]);

void drawMenu(SDL_Surface* s, SDLTTF& font, int h, const MenuState& m, const Config& c)
{
    sdlLock(s);
    SDL_FillRect(s, nullptr, 0);
    setColor(font, kTitleColour);
    font.render(s, "dova configuration", 0, 0);
    for (int i = 0; i < kMenuLineCount; ++i) {
        setColor(font, i == m.line);
        font.render(s, kMenuLines[i].text(m, c), kMenuIndent, 2 * h * (i + 1));
    }
    sdlUnlock(s);
    SDL_Flip(s);
}

// True when the event acted, so the screen may show something else (or the chooser drew over it).
bool handleMenuEvent(MenuState& m, const SDL_Event& e)
{
    const Action action = quitLeavesOr(kMenuControls, e);
    switch (action) {
    case Action::close: m.closing = true; break;
    case Action::leave: m.leaving = true; break;
    case Action::down: m.line = std::min(m.line + 1, kMenuLineCount - 1); break;
    case Action::up: m.line = std::max(m.line - 1, 0); break;
    case Action::open:
        if (m.line == 0)
            choosePath(m, 0);
        break;
    case Action::decrease: kMenuLines[m.line].step(m, -1); break;
    case Action::increase: kMenuLines[m.line].step(m, +1); break;
    default: break;
    }
    return action != Action::none;
}

}  // namespace

MenuAnswer settingsMenu(Config config)
{
    SDL_Surface* s = SDL_GetVideoSurface();
    SDLTTF font(kFontFile, kFontSize);
    const int h = font.getTextHeight();
    MenuState m = menuStateOf(config);
    // Drawn again only after a press that acted: what it shows depends on nothing else, and a
    // menu at rest then costs a look at the queue every pass, not a frame.
    bool stale = true;
    while (!m.closing && !m.leaving) {
        if (stale)
            drawMenu(s, font, h, m, config);
        stale = false;
        SDL_Event e;
        // A leave ends the menu at once: what waits behind it must not open a screen first.
        while (!m.leaving && SDL_PollEvent(&e))
            stale = handleMenuEvent(m, e) || stale;
        if (!m.closing && !m.leaving && !stale)
            SDL_Delay(kMenuPollMs);
    }
    if (m.leaving)
        return MenuAnswer{config, true};
    clearScreen(s);
    SDL_Flip(s);
    Config result = resultOf(m, config);
    saveConfig(result);
    return MenuAnswer{result, false};
}

Config configDialog(Config config)
{
    const MenuAnswer answer = settingsMenu(config);
    if (answer.leave)
        endProgram(0);
    return answer.config;
}
