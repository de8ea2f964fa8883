// Processor time of one decode (loadShownPicture, as the decoder child runs it) per file named,
// with the limits the show gives that file: the figures behind the decode time limits.
#include "memoryroom.h"
#include "pictureloader.h"
#include "pictureheader.h"
#include "scaledimage.h"
#include "shownpicture.h"

#include <SDL.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

double cpuSeconds()
{
    rusage r;
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE))
        return 1;
    printf("| file | bytes | declared | cpu s here | x30 s | limit s |\n|---|---|---|---|---|---|\n");
    for (int i = 1; i < argc; ++i) {
        const int fd = open(argv[i], O_RDONLY);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0)
            continue;
        const DeclaredSize size = declaredSize(fd, argv[i]);
        close(fd);
        const double before = cpuSeconds();
        SDL_Surface* shown = loadShownPicture(argv[i], 0, SDL_GetVideoSurface()->format);
        const double used = cpuSeconds() - before;
        const DecodeLimits limits = decodeLimits(size.width, size.height, st.st_size, unboundedRoom);
        printf("| %s%s | %lld | %lldx%lld | %.3f | %.1f | %u |\n", argv[i], shown ? "" : " (failed)",
               static_cast<long long>(st.st_size), size.width, size.height, used, used * 30, limits.cpuSeconds);
        SDL_FreeSurface(shown);
    }
    return 0;
}
