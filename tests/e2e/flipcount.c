/* Test shim, preloaded into dova: counts the frames it presents. Each SDL_Flip appends one
 * byte to the file named by DOVA_FLIP_LOG, so the file's size is the count so far. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int SDL_Flip(SDL_Surface* screen)
{
    static int (*real)(SDL_Surface*);
    static int log = -2;
    if (!real)
        real = (int (*)(SDL_Surface*))dlsym(RTLD_NEXT, "SDL_Flip");
    if (log == -2) {
        const char* path = getenv("DOVA_FLIP_LOG");
        log = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (log >= 0 && write(log, "f", 1) != 1)
        log = -1;
    return real(screen);
}
