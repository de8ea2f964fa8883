// Soak run of the show's change: next picture through the decoder child (prefetched as the show
// does), two frames, a random transition; prints resident memory, open descriptors, child
// processes and loaded plug-ins every few hundred changes.
// usage: dova-soak PICTURE_FOLDER [CHANGES] [EVERY]  (from the run folder: plugins/ is read)
#include "filelist.h"
#include "filelistrandomizer.h"
#include "pictureloader.h"
#include "plugins.h"
#include "sdltools.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

const unsigned kFadeMs = 5;  // long enough for a few frames of every plug-in

// The count follows the six characters of "VmRSS:"; atoll skips the blanks after them and stops at
// the unit. The result is -1 when no such line is found.
long long residentKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return atoll(line.c_str() + 6);
    return -1;
}

// Counts directory entries other than . and .., so an empty folder gives 0 and one that cannot be
// opened gives -2.
int entries(const std::string& folder)
{
    int n = -2;  // . and ..
    if (DIR* d = opendir(folder.c_str())) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

int childProcesses()
{
    // The task named by the process id is the main thread, so children forked from other threads
    // are not counted.
    std::ifstream in("/proc/self/task/" + std::to_string(getpid()) + "/children");
    int n = 0;
    std::string pid;
    while (in >> pid)
        ++n;
    return n;
}

int loadedPlugins()
{
    std::ifstream in("/proc/self/maps");
    std::string line;
    int n = 0;
    // A library is mapped in several pieces, each with its own line; asking for the read-only
    // piece at file offset 0 counts it once.
    while (std::getline(in, line))
        n += line.find("/plugins/") != std::string::npos && line.find(" r--p 00000000 ") != std::string::npos;
    return n;
}

void report(int changes, int shown)
{
    // The listing holds a descriptor of its own while it reads, which the -1 takes off: with 0, 1
    // and 2 open it sees four entries and prints 3.
    printf("changes %6d  shown %6d  rss %6lld KiB  fds %3d  children %d  plugins %d\n", changes, shown,
           residentKiB(), entries("/proc/self/fd") - 1, childProcesses(), loadedPlugins());
    fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: dova-soak PICTURE_FOLDER [CHANGES] [EVERY]\n");
        return 2;
    }
    const int total = argc > 2 ? atoi(argv[2]) : 10000;
    const int every = argc > 3 ? atoi(argv[3]) : 500;
    // The last argument 0 keeps a driver already set in the environment. SDL_Init reads these, so
    // they come first.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE) || TTF_Init() == -1) {
        fprintf(stderr, "soak set-up failed: %s\n", SDL_GetError());
        return 1;
    }
    FileList files(pictureExtensions());
    files.scanDir(argv[1]);
    if (files.getNumberOfFiles() == 0) {
        fprintf(stderr, "no pictures in %s\n", argv[1]);
        return 1;
    }
    FileListRandomizer order(&files);
    Plugins plugins;
    plugins.scan();
    PictureLoader loader(SDL_GetVideoSurface()->format);
    SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_Surface* current = sdlCreateSurface(320, 240, 0);
    int shown = 0;
    for (int change = 1; change <= total; ++change) {
        SDL_Surface* next = nullptr;
        // At most one try per listed file, so a folder where nothing decodes cannot stall the run;
        // the change then passes without raising shown.
        for (int i = 0; i < files.getNumberOfFiles() && !next; ++i) {
            const std::string file = order.getFileName(0, 1);
            next = loader.load(file, 2, nullptr);
        }
        if (next) {
            // The plug-in works on copies, leaving next untouched to serve as the old picture of
            // the following change.
            SDL_Surface* oldFrame = sdlCreateSurface(320, 240, 0);
            SDL_Surface* newFrame = sdlCreateSurface(320, 240, 0);
            SDL_BlitSurface(current, nullptr, oldFrame, nullptr);
            SDL_BlitSurface(next, nullptr, newFrame, nullptr);
            plugins.call(1, screen, oldFrame, newFrame, kFadeMs);
            SDL_FreeSurface(newFrame);
            SDL_FreeSurface(oldFrame);
            SDL_FreeSurface(current);
            // Ownership moves here: only one picture is kept from change to change, and the last
            // is freed after the loop.
            current = next;
            ++shown;
        }
        loader.prefetch(order.peekFileName(0, 1), 2);
        // The first change gives a baseline; by default lines follow at 500, 1000 and so on up to
        // 10000.
        if (change == 1 || change % every == 0)
            report(change, shown);
    }
    loader.cancel();
    report(total, shown);
    SDL_FreeSurface(current);
    return 0;
}
