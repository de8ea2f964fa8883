// A number of changes of one picture, through the decoder child ("child", with the decoder
// process started first, as the program does) or decoded in this process ("inprocess"), for
// child_cost.sh, which takes the processor time of the whole process tree per change; or as
// many bare forks, each ended and reaped at once ("fork"), the kernel's floor for a child of a
// process this size.
#include "decoderprocess.h"
#include "pictureloader.h"
#include "shownpicture.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const bool child = argc == 4 && strcmp(argv[1], "child") == 0;
    const bool bare = argc == 4 && strcmp(argv[1], "fork") == 0;
    if (child)
        startDecoderProcess();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (argc != 4 || (!child && !bare && strcmp(argv[1], "inprocess") != 0) || SDL_Init(SDL_INIT_VIDEO) < 0
        || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE)) {
        fprintf(stderr, "usage: child_cost child|inprocess|fork CHANGES FILE\n");
        return 1;
    }
    for (int i = 0; bare && i < atoi(argv[2]); ++i) {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        waitpid(pid, nullptr, 0);
    }
    if (bare)
        return 0;
    const SDL_PixelFormat* format = SDL_GetVideoSurface()->format;
    const std::string file = argv[3];
    const int changes = atoi(argv[2]);
    int failed = 0;
    PictureLoader loader(format);
    for (int i = 0; i < changes; ++i) {
        SDL_Surface* shown = child ? loader.load(file, 0, nullptr) : loadShownPicture(file, 0, format);
        failed += shown == nullptr;
        SDL_FreeSurface(shown);
    }
    endDecoderProcess();
    SDL_Quit();
    if (failed)
        fprintf(stderr, "child_cost: %d of %d loads failed\n", failed, changes);
    return failed ? 1 : 0;
}
