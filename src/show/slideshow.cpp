// The show: the opening sequence through the settings menu to a folder with pictures, then the
// slideshow loop and its controls.
#include "slideshow.h"

#include "bindings.h"
#include "failedfiles.h"
#include "filelist.h"
#include "filelistrandomizer.h"
#include "look.h"
#include "main.h"
#include "misctools.h"
#include "nopictures.h"
#include "picturegeometry.h"
#include "pictureloader.h"
#include "plugins.h"
#include "programend.h"
#include "scanprogress.h"
#include "screentools.h"
#include "sdltools.h"
#include "sdlttf.h"
#include "settingsmenu.h"

#include <SDL.h>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

namespace {

const Uint32 kNotShownYet = 0xFFFFFFFFu;
const int kQueueSize = 128;  // SDL 1.2's event queue holds no more

// Frees its surface when it goes, on every path out of a change.
struct FreeSurface {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, FreeSurface>;

// The long-lived objects of the opening sequence and the state of the running show. The
// program's exits leave them to the process's end; a show that stops by its loop frees them.
struct Show {
    Config config;
    std::unique_ptr<Plugins> plugins;
    std::unique_ptr<SDLTTF> captionFont;
    std::unique_ptr<FileList> files;
    std::unique_ptr<ScanProgressScreen> scanProgress;
    std::unique_ptr<FileListRandomizer> order;
    std::unique_ptr<PictureLoader> loader;
    FailedFiles failedFiles;  // until the folder is scanned again
    Surface current;  // the shown picture, from loadShownPicture
    std::string fileName;
    std::string caption;
    std::string showFolder;
    int quit = 0;
    int change = 0;
    int step = 1;
    int travel = 1;  // step of the last change: where the next picture is prefetched
    Uint32 shownSince = kNotShownYet;
    int offset = 0;
    bool stale = true;  // the screen may not show the current picture as drawPicture leaves it
};

using Action = ShowAction;

// The show action a press asks for, in *action; false for none. A quit request asks Quit.
bool actionOf(const SDL_Event& event, Action* action)
{
    if (event.type == SDL_QUIT) {
        *action = Action::Quit;
        return true;
    }
    for (const Binding<Action>& b : kShowControls) {
        if (matches(b, event)) {
            *action = b.action;
            return true;
        }
    }
    return false;
}

// Asked while a decode is awaited. A quit, anywhere in the queue, comes first and stays
// queued; otherwise the first press of START, L or R is taken out of the queue, since the
// show acts on it at once. Every other event stays queued for the controls.
bool actionWaiting(Action* action)
{
    SDL_Event events[kQueueSize];
    SDL_PumpEvents();
    const Uint32 presses = SDL_EVENTMASK(SDL_KEYDOWN) | SDL_EVENTMASK(SDL_JOYBUTTONDOWN);
    int n = SDL_PeepEvents(events, kQueueSize, SDL_PEEKEVENT, presses | SDL_EVENTMASK(SDL_QUIT));
    for (int i = 0; i < n; ++i)
        if (actionOf(events[i], action) && *action == Action::Quit)
            return true;
    n = SDL_PeepEvents(events, kQueueSize, SDL_GETEVENT, presses);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        // Back at the queue's end: only other kinds of event, which the controls ignore, pass them.
        if (!found && (found = actionOf(events[i], action)))
            continue;
        SDL_PushEvent(&events[i]);
    }
    return found;
}

// What stopped a decode: the action a press asked for while the show waited.
struct DecodeStop {
    bool asked = false;
    Action action = Action::Next;
};

bool stopForInput(void* context)
{
    DecodeStop* stop = static_cast<DecodeStop*>(context);
    stop->asked = actionWaiting(&stop->action);
    return stop->asked;
}

void showBlackScreen()
{
    clearScreen(screen);
    SDL_Flip(screen);
}

// Reset and scan the settings' folder; true when pictures were found. Files that failed
// before get another chance.
bool rescan(Show& show)
{
    show.failedFiles.clear();
    show.files->resetList();
    show.scanProgress->restart();
    if (!show.files->scanDir(show.config.path, show.scanProgress->progress()))
        endProgram(0);  // a termination cannot wait for the scan of a whole card to end
    return show.files->getNumberOfFiles() > 0;
}

// The no-pictures screen; its quit answer ends the program.
void offerNoPictures()
{
    if (!noFilesFoundDialog())
        endProgram(0);
}

// The settings menu's edited settings; leaving it ends the program.
Config editedSettings(const Config& config)
{
    const MenuAnswer answer = settingsMenu(config);
    if (answer.leave)
        endProgram(0);
    return answer.config;
}

// Settings menu until it is left with a folder that holds pictures. The folder is scanned
// when it differs from the show folder, when forced, and when the list is empty, so that
// going back to a folder after visiting an empty one finds its pictures again.
void menuUntilPictures(Show& show, bool forceScan)
{
    for (;;) {
        show.config = editedSettings(show.config);
        bool otherFolder = show.config.path != show.showFolder;
        if (otherFolder || forceScan || show.files->getNumberOfFiles() == 0) {
            if (!rescan(show))
                offerNoPictures();
        }
        if (show.files->getNumberOfFiles() > 0)
            return;
    }
}

// Opens the menu from the running show and restarts the show over the (re)scanned list.
void menuFromShow(Show& show, bool forceScan)
{
    // A prefetch would wait unreaped behind the menu, for an order about to be drawn anew.
    show.loader->cancel();
    menuUntilPictures(show, forceScan);
    if (show.config.path != show.showFolder || forceScan) {
        show.change = 1;
        show.showFolder = show.config.path;
    }
    show.order->setFileList(show.files.get());
    // Before the screen changes: a press made once the show is back is the show's.
    sdlClearEvents();
    showBlackScreen();
    show.shownSince = SDL_GetTicks();
}

// The next loadable picture in the direction of show.step, scaled to the screen height; null
// when none of the list's files loads (tried once round the whole list) or, with *toMenu set,
// when START abandoned the decode. L or R during a decode abandons it and steps on from that
// file in its own direction, as from a file that failed; a quit request ends the program.
Surface loadPicture(Show& show, bool* toMenu)
{
    *toMenu = false;
    int tries = show.files->getNumberOfFiles();
    for (int i = 0; i < tries; ++i) {
        show.fileName = show.order->getFileName(show.config.displayOrder, show.step);
        show.caption = basename(show.fileName);
        if (show.failedFiles.contains(show.fileName))
            continue;
        DecodeStop stop;
        const StopTest test{stopForInput, &stop};
        Surface picture(show.loader->load(show.fileName, show.config.orientation, &test));
        if (picture)
            return picture;
        if (!stop.asked) {
            // Killed from outside: tried again when the order comes back to it, this round too.
            if (show.loader->endedFromOutside() && show.failedFiles.forgiveOnce(show.fileName))
                ++tries;
            else
                show.failedFiles.remember(show.fileName);
            continue;
        }
        switch (stop.action) {
        case Action::Quit: endProgram(0);
        case Action::Menu: *toMenu = true; return nullptr;
        case Action::Previous: show.step = -1; break;
        case Action::Next: show.step = 1; break;
        }
        i = -1;  // the user steers: a whole round from here before the list counts as unloadable
    }
    return nullptr;
}

// Decodes the picture the next change in the direction of travel will ask for, unless
// that is already under way or it failed before; a job for any other file or orientation
// is dropped.
void prefetchNext(Show& show)
{
    const std::string next = show.order->peekFileName(show.config.displayOrder, show.travel);
    if (show.failedFiles.contains(next))
        show.loader->cancel();
    else
        show.loader->prefetch(next, show.config.orientation);
}

// Draws a shown picture onto dst at left edge x, top row 0.
void blitPicture(SDL_Surface* picture, SDL_Surface* dst, int x)
{
    SDL_Rect place{static_cast<Sint16>(x), 0, 0, 0};
    sdlLock(dst);
    sdlLock(picture);
    SDL_BlitSurface(picture, nullptr, dst, &place);
    sdlUnlock(picture);
    sdlUnlock(dst);
}

void applyAction(Show& show, Action action)
{
    switch (action) {
    case Action::Quit: show.quit = 1; break;
    case Action::Menu: menuFromShow(show, false); break;
    case Action::Previous: show.change = 1; show.step = -1; break;
    case Action::Next: show.change = 1; break;
    }
}

void handleEvent(Show& show, const SDL_Event& event)
{
    if (event.type == SDL_QUIT) {
        show.quit = 1;
        return;
    }
    for (const Binding<Action>& b : kShowControls)
        if (matches(b, event))
            applyAction(show, b.action);
}

void drawPicture(Show& show)
{
    sdlLock(screen);
    SDL_FillRect(screen, nullptr, 0);
    blitPicture(show.current.get(), screen, shownPlacement(show.current->w));
    if (show.config.showFilename)
        show.captionFont->render(screen, show.caption, 0, kScreenHeight - show.captionFont->getTextHeight());
    sdlUnlock(screen);
    SDL_Flip(screen);
}

// One change of picture through the chosen transition; false when no picture could be loaded.
// START during the decode drops the change for the settings menu.
bool changePicture(Show& show)
{
    bool toMenu;
    Surface next = loadPicture(show, &toMenu);
    if (toMenu) {
        show.change = 0;
        show.step = 1;
        menuFromShow(show, false);
        return true;
    }
    if (!next)
        return false;
    Surface oldFrame(sdlCreateSurface(kScreenWidth, kScreenHeight, 0));
    SDL_FillRect(oldFrame.get(), nullptr, 0);
    blitPicture(show.current.get(), oldFrame.get(), show.offset);
    show.offset = shownPlacement(next->w);
    Surface newFrame(sdlCreateSurface(kScreenWidth, kScreenHeight, 0));
    sdlLock(newFrame.get());
    SDL_FillRect(newFrame.get(), nullptr, 0);
    blitPicture(next.get(), newFrame.get(), show.offset);
    sdlUnlock(newFrame.get());
    show.plugins->call(show.config.fadePlugin, screen, oldFrame.get(), newFrame.get(),
                       show.config.fadeTime);
    show.current = std::move(next);
    show.change = 0;
    show.travel = show.step;
    show.step = 1;
    show.shownSince = SDL_GetTicks();
    return true;
}

bool delayRanOut(const Show& show)
{
    Uint32 shown = SDL_GetTicks() - show.shownSince;
    return show.config.delay != 0 && shown > show.config.delay;
}

// Sleeps while the picture stands still: until input waits or the delay has run out. A
// prefetch that ends meanwhile is collected at once, so its child does not linger.
void waitForInputOrDelay(Show& show)
{
    while (!SDL_PollEvent(nullptr)) {
        show.loader->poll();
        const uint64_t shown = Uint32(SDL_GetTicks() - show.shownSince);
        const uint64_t delay = show.config.delay;
        if (delay != 0 && shown > delay)
            return;
        // Wakes for the delay's last millisecond, so that it fires on time.
        SDL_Delay(Uint32(delay != 0 ? std::min<uint64_t>(kIdlePollMs, delay + 1 - shown) : kIdlePollMs));
    }
}

// Any input, a change or the menu may alter the screen: only then is it drawn again.
void runPass(Show& show)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handleEvent(show, event);
        show.stale = true;
    }
    if (show.stale)
        drawPicture(show);
    show.stale = false;
    if (show.shownSince == kNotShownYet)
        show.shownSince = SDL_GetTicks();
    if (show.change) {
        show.stale = true;
        if (!changePicture(show)) {
            // Nothing in the list loads: as for a folder without pictures.
            show.step = 1;
            offerNoPictures();
            menuFromShow(show, true);
        }
    }
    if (delayRanOut(show))
        show.change = 1;
    // Before any idle wait, so that the next picture decodes while the show waits.
    if (!show.quit)
        prefetchNext(show);
    if (!show.quit && !show.change && !show.stale)
        waitForInputOrDelay(show);
}

void openingSequence(Show& show)
{
    show.captionFont = std::make_unique<SDLTTF>(kFontFile, kFontSize);
    show.captionFont->setForegroundColor(kSelectedColour.r, kSelectedColour.g, kSelectedColour.b);
    show.plugins = std::make_unique<Plugins>();
    show.plugins->scan();
    setConfigDefaults(&show.config);  // the start folder "/mnt/sd" among them
    show.config.fadePluginNames = show.plugins->getNames();
    readConfig(&show.config);
    show.files = std::make_unique<FileList>(pictureExtensions());
    show.scanProgress = std::make_unique<ScanProgressScreen>();
    show.loader = std::make_unique<PictureLoader>(screen->format);
    menuUntilPictures(show, true);
    show.order = std::make_unique<FileListRandomizer>(show.files.get());
    show.showFolder = show.config.path;
}

// The first picture; when none of the folder's files loads, back through the menu, as after
// START during its decode.
void startShow(Show& show)
{
    bool toMenu;
    while (!(show.current = loadPicture(show, &toMenu))) {
        if (toMenu) {
            menuFromShow(show, false);
        } else {
            offerNoPictures();
            menuUntilPictures(show, true);
            show.order->setFileList(show.files.get());
            show.showFolder = show.config.path;
        }
        show.step = 1;
    }
    show.change = 0;
    show.shownSince = kNotShownYet;
    showBlackScreen();
    show.offset = shownPlacement(show.current->w);
}

}  // namespace

void runShow()
{
    Show show;
    openingSequence(show);
    startShow(show);
    while (!show.quit)
        runPass(show);
}
