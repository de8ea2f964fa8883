// The folder chooser: pages of sub-folders, a cursor, and the place it last closed at.
#include "folderchooser.h"

#include "misctools.h"
#include "programend.h"
#include "screentools.h"
#include "events.h"
#include "surfaces.h"

#include <algorithm>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

int lastpage = 0;
int lastpageOffset = 0;

namespace {

using Action = ScreenAction;

const char* const kParentEntry = ".. up";
// A pause between looks at the queue; the chooser redraws only after a press that acts.
const Uint32 kChooserPollMs = 25;

struct Chooser {
    std::string folder;
    std::vector<std::string> entries;
    int page;
    int line;
    int pageSize;
    bool closing;
    bool leaving;  // the answer is leave; nothing more is handled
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
    case Action::leave: c.leaving = true; break;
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
    Chooser c{folder, readPath(folder), 0, 0, pageSize, false, false};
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

ChooserAnswer chooseFolder(std::string folder)
{
    SDL_Surface* s = SDL_GetVideoSurface();
    clearScreen(s);
    SDLTTF font(kFontFile, kFontSize);
    // A missing font measures 0; the chooser still works blind with one-pixel lines.
    const int h = std::max(font.getTextHeight(), 1);
    Chooser c = openChooser(folder, kScreenHeight / h);
    sdlClearEvents();
    bool stale = true;  // as in the menu: drawn again only after a press that acted
    while (!c.closing && !c.leaving) {
        if (stale)
            drawChooser(s, font, h, c);
        SDL_Delay(kChooserPollMs);
        stale = false;
        SDL_Event e;
        // A leave ends the chooser at once, as it ends the program.
        while (!c.leaving && SDL_PollEvent(&e))
            stale = handleChooserEvent(c, e) || stale;
    }
    if (c.leaving)
        return ChooserAnswer{std::string(), true};
    lastpage = c.page;
    lastpageOffset = c.line;
    sdlClearEvents();
    return ChooserAnswer{entryPath(c), false};
}

std::string pathDialog(std::string folder)
{
    const ChooserAnswer answer = chooseFolder(folder);
    if (answer.leave)
        endProgram(0);
    return answer.folder;
}
