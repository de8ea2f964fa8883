// The written units' interfaces as they are written: each written header, and each written
// signature called (or, for the services plug-ins bind to by their exact symbols, taken) as it
// is written. Built and linked, never run: a change that breaks one fails the build.
#include "dovaplugin.h"
#include "filelist.h"
#include "filelistrandomizer.h"
#include "misctools.h"
#include "plugins.h"
#include "scaledimage.h"
#include "sdltools.h"
#include "sdlttf.h"

#include <list>
#include <set>
#include <string>
#include <vector>

// The host services and the clock, by their exact types: plug-ins bind their decorated names.
struct HostServices {
    int (*getPluginTimerValue)(int);
    int (*pluginMustExit)();
    void (*sdlLock)(SDL_Surface*);
    void (*sdlUnlock)(SDL_Surface*);
    void (*sdlRotoZoom)(SDL_Surface*, SDL_Surface*, float, float, int);
    void (*initPluginTimer)(unsigned int);
    Uint32* pluginInternalTimer;
    Uint32* pluginInternalTime;
};
extern const HostServices writtenHostServices;
const HostServices writtenHostServices = {getPluginTimerValue, pluginMustExit, sdlLock, sdlUnlock,
                                          sdlRotoZoom, initPluginTimer, &pluginInternalTimer,
                                          &pluginInternalTime};

namespace {

// A result, converted to the type its Part writes.
template <class T>
void take(T) {}

}  // namespace

void sdltoolsAsWritten(SDL_Surface* s)
{
    SDL_Surface* made = sdlCreateSurface(320, 240, 0);
    sdlLock(made);
    sdlUnlock(made);
    sdlClearEvents();
    sdlRotoZoom(made, s, 1.0f, 0.0f, 1);
    SDL_FreeSurface(made);
}

void misctoolsAsWritten()
{
    randomInit();
    take<std::string>(basename(std::string("a/b")));
    take<std::string>(intToString(7));
    take<std::vector<std::string>>(stringSetToVector(std::set<std::string>()));
}

void sdlttfAsWritten(SDL_Surface* s)
{
    SDLTTF font(std::string("Vera.ttf"), 12);
    take<TTF_Font*>(font.getFont());
    const unsigned char c = 255;
    font.setForegroundColor(c, c, c);
    font.setForegroundColor(c, c, c, c);
    font.setBackgroundColor(c, c, c);
    font.setBackgroundColor(c, c, c, c);
    font.setRenderMode(2);
    font.render(s, std::string("text"));
    font.render(s, std::string("text"), 1, 2);
    take<int>(font.getTextHeight());
    take<int>(font.getStringWidth(std::string("text")));
}

void catalogueAsWritten()
{
    FileList none;
    FileList listed(new std::list<std::string>);
    FileList scanned(new std::list<std::string>, std::string("/mnt/sd"));
    scanned.init();
    scanned.resetList();
    scanned.scanDir(std::string("/mnt/sd"));
    take<std::set<std::string>>(scanned.getFiles());
    take<int>(scanned.getNumberOfFiles());
    FileListRandomizer order(&scanned);
    order.setFileList(&listed);
    take<std::string>(order.getFileName(1, -1));
}

void scaledimageAsWritten(SDL_Surface* s)
{
    ScaledImage image(std::string("p.jpg"), 2);
    image.init();
    image.scale(0.5, 0.0);
    SDL_Rect part{0, 0, 1, 1};
    SDL_Rect place{0, 0, 0, 0};
    image.blit(s);
    image.blit(s, 1, 2);
    image.blit(s, &part);
    image.blit(s, &part, &place);
    take<SDL_Surface*>(image.picture);
    take<SDL_Surface*>(image.scaledPicture);
    take<int>(image.hasScaledPicture);
    take<int>(image.loadFailed);
}

void pluginsAsWritten(SDL_Surface* s)
{
    Plugins plugins;
    plugins.scan();
    take<std::vector<std::string>>(plugins.getNames());
    plugins.call(1, s, s, s, 1000u);
}

// Never run: building it is the test.
int main()
{
    return 0;
}
