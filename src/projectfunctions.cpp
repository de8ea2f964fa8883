// Settings file, settings menu, folder chooser and no-pictures screen.
#include "projectfunctions.h"

#include "bindings.h"
#include "look.h"
#include "misctools.h"
#include "sdltools.h"
#include "sdlttf.h"

#include <SDL.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <dirent.h>
#include <unistd.h>

int lastpage = 0;
int lastpageOffset = 0;

namespace {

const char* const kConfigFile = "dova.cfg";
const char* const kConfigTemp = "dova.cfg.tmp";
// Seven short lines; anything beyond is no settings file of ours.
const size_t kMaxSettingsBytes = 64 * 1024;
const char* const kDefaultPath = "/mnt/sd";
const unsigned int kDefaultDelay = 5000;
const unsigned int kDefaultFadeTime = 3000;
const char* const kParentEntry = ".. up";

// Pauses between looks at the queue; the screens redraw only after a press that acts.
const Uint32 kMenuPollMs = 50;
const Uint32 kChooserPollMs = 25;
// What a wrong press costs on the no-pictures screen.
const Uint32 kWrongAnswerMs = 100;

// Menu layout: the title at the top left, line i in row 2(i + 1), indented.
const int kMenuIndent = 10;
// The no-pictures screen's texts.
const int kWarningX = 110, kWarningY = 80;
const int kAnswersX = 45, kFirstAnswerY = 120, kSecondAnswerY = 140;

// ---------------------------------------------------------------- settings file

// Leading sign and digits as atoi reads them, clamped to [lo, hi] instead of overflowing.
long long wordToNumber(const std::string& word, long long lo, long long hi)
{
    const long long saturation = 1LL << 40;  // far beyond any 32-bit value, far below overflow
    size_t i = 0;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-'))
        negative = word[i++] == '-';
    long long value = 0;
    for (; i < word.size() && isdigit(static_cast<unsigned char>(word[i])); ++i)
        value = std::min(value * 10 + (word[i] - '0'), saturation);
    return std::clamp(negative ? -value : value, lo, hi);
}

std::string configText(const Config& c)
{
    std::ostringstream out;
    // A line feed would push the numbers off their lines, and no folder name holds a NUL;
    // an empty path line reads as "keep".
    const bool writable = c.path.find_first_of(std::string("\n\0", 2)) == std::string::npos;
    out << (writable ? c.path : std::string()) << '\n'
        << c.delay << '\n' << c.orientation << '\n' << c.displayOrder << '\n'
        << c.showFilename << '\n' << c.fadePlugin << '\n' << c.fadeTime << '\n';
    return out.str();
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename itself survive a power loss.
void syncWorkingFolder()
{
    int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

// Appends at most limit bytes of fd to *text.
void readUpTo(int fd, size_t limit, std::string* text)
{
    char buffer[4096];
    while (text->size() < limit) {
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - text->size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text->append(buffer, static_cast<size_t>(n));
    }
}

// The settings file's text when it is a regular file, at most kMaxSettingsBytes of it: a
// FIFO would wait for a writer, and a device or a huge file without line ends never end.
bool readSettingsText(std::string* text)
{
    const int fd = open(kConfigFile, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    const bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (regular)
        readUpTo(fd, kMaxSettingsBytes, text);
    if (fd >= 0)
        close(fd);
    return regular;
}

// Only a regular settings file, or none, is replaced; one the user made read-only (on the
// card, the FAT attribute) is kept even for root, who could otherwise rename over it.
bool mayReplaceSettingsFile()
{
    struct stat st;
    if (stat(kConfigFile, &st) != 0)
        return errno == ENOENT;
    const bool readOnly = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(kConfigFile, W_OK) != 0;
    if (S_ISREG(st.st_mode) && readOnly)
        fprintf(stderr, "dova: %s is read-only: the settings apply to this run only\n", kConfigFile);
    return S_ISREG(st.st_mode) && !readOnly;
}

// ---------------------------------------------------------------- input (tables in bindings.cpp)

using Action = ScreenAction;

// A screen's action for e: its table, and leave on SDL's quit request (a termination signal,
// the window closed), which no screen may swallow.
template <size_t N>
Action quitLeavesOr(const Binding<Action> (&table)[N], const SDL_Event& e)
{
    return e.type == SDL_QUIT ? Action::leave : firstAction(table, e, Action::none);
}

void setColor(SDLTTF& font, TextColour colour)
{
    font.setForegroundColor(colour.r, colour.g, colour.b);
}

void setColor(SDLTTF& font, bool selected)
{
    setColor(font, selected ? kSelectedColour : kPlainColour);
}

// ---------------------------------------------------------------- settings menu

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

void choosePath(MenuState& m, int) { m.folder = pathDialog(m.folder); }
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
    case Action::leave: exit(0);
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

// ---------------------------------------------------------------- folder chooser

struct Chooser {
    std::string folder;
    std::vector<std::string> entries;
    int page;
    int line;
    int pageSize;
    bool closing;
};

// The text before the last '/'; "/" for a top-level folder; itself without any '/'.
std::string parentOf(const std::string& folder)
{
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return folder;
    return slash == 0 ? std::string("/") : folder.substr(0, slash);
}

long long cursorIndex(const Chooser& c)
{
    return static_cast<long long>(c.page) * c.pageSize + c.line;
}

// Puts the cursor on entry index, brought inside the list (first or last entry).
void placeCursor(Chooser& c, long long index)
{
    const long long last = std::max<long long>(static_cast<long long>(c.entries.size()) - 1, 0);
    index = std::clamp<long long>(index, 0, last);
    c.page = static_cast<int>(index / c.pageSize);
    c.line = static_cast<int>(index % c.pageSize);
}

bool onParentEntry(const Chooser& c)
{
    return c.folder != "/" && cursorIndex(c) == 0;
}

std::string entryPath(const Chooser& c)
{
    if (c.entries.empty() || onParentEntry(c))
        return c.folder;
    return c.folder + "/" + c.entries[static_cast<size_t>(cursorIndex(c))];
}

void openEntry(Chooser& c)
{
    if (c.entries.empty())
        return;
    std::string target = onParentEntry(c) ? parentOf(c.folder) : entryPath(c);
    std::vector<std::string> list = readPath(target);
    // A folder without sub-folders cannot be entered: climb to the nearest one that has some.
    while (list.size() <= 1 && parentOf(target) != target) {
        target = parentOf(target);
        list = readPath(target);
    }
    if (target != c.folder) {
        c.page = 0;
        c.line = 0;
    }
    c.folder = target;
    c.entries = list;
    placeCursor(c, cursorIndex(c));
}

// True when the event acted, so the page may show something else.
bool handleChooserEvent(Chooser& c, const SDL_Event& e)
{
    const long long index = cursorIndex(c);
    const Action action = quitLeavesOr(kPathControls, e);
    switch (action) {
    case Action::close: c.closing = true; break;
    case Action::leave: exit(0);
    case Action::up: placeCursor(c, index - 1); break;
    case Action::down: placeCursor(c, index + 1); break;
    case Action::open: openEntry(c); break;
    default: break;
    }
    return action != Action::none;
}

void drawChooser(SDL_Surface* s, SDLTTF& font, int h, const Chooser& c)
{
    sdlLock(s);
    SDL_FillRect(s, nullptr, 0);
    const size_t first = static_cast<size_t>(c.page) * static_cast<size_t>(c.pageSize);
    for (int i = 0; i < c.pageSize && first + i < c.entries.size(); ++i) {
        setColor(font, i == c.line);
        font.render(s, c.entries[first + i], 0, i * h);
    }
    sdlUnlock(s);
    SDL_Flip(s);
}

Chooser openChooser(const std::string& folder, int pageSize)
{
    Chooser c{folder, readPath(folder), 0, 0, pageSize, false};
    if (c.entries.size() <= 1) {
        // Reopening on a folder chosen from its parent's list: show that list, cursor on it.
        c.folder = parentOf(folder);
        c.entries = readPath(c.folder);
        c.page = lastpage;
        c.line = lastpageOffset;
    }
    placeCursor(c, cursorIndex(c));
    return c;
}

}  // namespace

// ---------------------------------------------------------------- public functions

void clearScreen(SDL_Surface* s)
{
    sdlLock(s);
    SDL_FillRect(s, nullptr, 0);
    sdlUnlock(s);
}

void setConfigDefaults(Config* config)
{
    config->path = kDefaultPath;
    config->delay = kDefaultDelay;
    config->orientation = 0;
    config->displayOrder = 0;
    config->showFilename = 0;
    config->fadePlugin = 0;
    config->fadeTime = kDefaultFadeTime;
}

void readConfig(Config* config)
{
    std::string text;
    if (readSettingsText(&text)) {
        std::istringstream in(text);
        std::string candidate;
        std::getline(in, candidate);
        // A file written on a PC ends its lines with CR LF; the CR is no part of the folder.
        if (!candidate.empty() && candidate.back() == '\r')
            candidate.pop_back();
        std::vector<std::string> words;
        std::string word;
        while (words.size() < 6 && in >> word)
            words.push_back(word);
        auto number = [&words](size_t i, long long missing, long long hi) {
            return i < words.size() ? wordToNumber(words[i], INT32_MIN, hi) : missing;
        };
        struct stat st;
        // stat would see only the part before a NUL: a line holding one names no folder.
        if (candidate.find('\0') == std::string::npos && stat(candidate.c_str(), &st) == 0)
            config->path = candidate;
        // Negative delays and fade times keep their bit pattern as unsigned numbers.
        config->delay = static_cast<uint32_t>(number(0, kDefaultDelay, UINT32_MAX));
        config->orientation = static_cast<int>(number(1, 0, INT32_MAX));
        config->displayOrder = static_cast<int>(number(2, 0, INT32_MAX));
        config->showFilename = static_cast<int>(number(3, 0, INT32_MAX));
        config->fadePlugin = static_cast<int>(number(4, 0, INT32_MAX));
        config->fadeTime = static_cast<uint32_t>(number(5, kDefaultFadeTime, UINT32_MAX));
    }
}

void saveConfig(Config config)
{
    if (!mayReplaceSettingsFile())
        return;
    const std::string text = configText(config);
    unlink(kConfigTemp);
    // O_EXCL: never write through a link or into a stranger's file left under the temp name.
    int fd = open(kConfigTemp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        bool ok = writeAll(fd, text) && fsync(fd) == 0;
        ok = close(fd) == 0 && ok;
        ok = ok && rename(kConfigTemp, kConfigFile) == 0;
        if (ok)
            syncWorkingFolder();
        else
            unlink(kConfigTemp);
    }
}

Config configDialog(Config config)
{
    SDL_Surface* s = SDL_GetVideoSurface();
    SDLTTF font(kFontFile, kFontSize);
    const int h = font.getTextHeight();
    MenuState m = menuStateOf(config);
    // Drawn again only after a press that acted: what it shows depends on nothing else, and a
    // menu at rest then costs a look at the queue every pass, not a frame.
    bool stale = true;
    while (!m.closing) {
        if (stale)
            drawMenu(s, font, h, m, config);
        stale = false;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            stale = handleMenuEvent(m, e) || stale;
        if (!m.closing && !stale)
            SDL_Delay(kMenuPollMs);
    }
    clearScreen(s);
    SDL_Flip(s);
    Config result = resultOf(m, config);
    saveConfig(result);
    return result;
}

std::vector<std::string> readPath(std::string folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            struct stat st;
            if (name != "." && name != ".." && stat((folder + "/" + name).c_str(), &st) == 0
                && S_ISDIR(st.st_mode))
                names.insert(name);
        }
        closedir(dir);
    }
    std::vector<std::string> list;
    if (folder != "/")
        list.push_back(kParentEntry);
    const std::vector<std::string> sorted = stringSetToVector(names);
    list.insert(list.end(), sorted.begin(), sorted.end());
    return list;
}

std::string pathDialog(std::string folder)
{
    SDL_Surface* s = SDL_GetVideoSurface();
    clearScreen(s);
    SDLTTF font(kFontFile, kFontSize);
    // A missing font measures 0; the chooser still works blind with one-pixel lines.
    const int h = std::max(font.getTextHeight(), 1);
    Chooser c = openChooser(folder, kScreenHeight / h);
    sdlClearEvents();
    bool stale = true;  // as in the menu: drawn again only after a press that acted
    while (!c.closing) {
        if (stale)
            drawChooser(s, font, h, c);
        SDL_Delay(kChooserPollMs);
        stale = false;
        SDL_Event e;
        while (SDL_PollEvent(&e))
            stale = handleChooserEvent(c, e) || stale;
    }
    lastpage = c.page;
    lastpageOffset = c.line;
    sdlClearEvents();
    return entryPath(c);
}

bool noFilesFoundDialog()
{
    SDLTTF font(kFontFile, kFontSize);
    SDL_Surface* s = SDL_GetVideoSurface();
    sdlLock(s);
    SDL_FillRect(s, nullptr, 0);
    setColor(font, kSelectedColour);
    font.render(s, "no files found!", kWarningX, kWarningY);
    setColor(font, kPlainColour);
    font.render(s, "START - return to dova configuration", kAnswersX, kFirstAnswerY);
    font.render(s, "SELECT - quit", kAnswersX, kSecondAnswerY);
    sdlUnlock(s);
    SDL_Flip(s);
    sdlClearEvents();
    Action answer = Action::none;
    while (answer == Action::none) {
        SDL_Event e;
        // The screen stands still until answered: sleep between looks at the queue.
        if (!SDL_PollEvent(&e)) {
            SDL_Delay(kIdlePollMs);
            continue;
        }
        answer = quitLeavesOr(kNoPicturesControls, e);
        if (answer == Action::none)
            SDL_Delay(kWrongAnswerMs);
    }
    return answer == Action::close;
}
