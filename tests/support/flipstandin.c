/* The tests' and benches' one SDL_Flip, in front of SDL's: linked into the unit tests that
 * watch the screen, and preloaded into dova as flipcount.so by the end-to-end tests and by
 * bench/arm_start_count.sh. Each asks for its part, and the others stay idle:
 * - flipStandInHook: a function handed the screen at every flip (the unit tests' recorder);
 * - DOVA_FLIP_LOG: a file that gets one byte per flip, so its size is the count so far;
 * - DOVA_FRAME_FILE: a file replaced at every flip by the screen as 8-bit RGB rows, whole, so
 *   that a reader never sees half (video drivers with no window to grab);
 * - DOVA_MAPS_FILE: the first flip, the settings menu's first frame, ends the start. It opens
 *   a path no one else opens, the mark that the count stops at in qemu's trace of system
 *   calls, writes the files then mapped (/proc/self/maps) to that file and ends the process. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "flipstandin.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static FlipHook hook;

void flipStandInHook(FlipHook presented)
{
    hook = presented;
}

/* Before anything else of the first flip, so that the count stops as near the frame as it can. */
static void endStartIfAsked(void)
{
    const char* path = getenv("DOVA_MAPS_FILE");
    if (!path)
        return;
    int mark = open("/dova-start-mark/first-frame", O_RDONLY);
    if (mark >= 0)
        close(mark);
    int in = open("/proc/self/maps", O_RDONLY);
    int out = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char buf[4096];
    ssize_t n;
    while (in >= 0 && out >= 0 && (n = read(in, buf, sizeof buf)) > 0)
        if (write(out, buf, (size_t)n) != n)
            break;
    _exit(0);
}

static void countFlip(void)
{
    static int log = -2;
    if (log == -2) {
        const char* path = getenv("DOVA_FLIP_LOG");
        log = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (log >= 0 && write(log, "f", 1) != 1)
        log = -1;
}

static void keepFrame(SDL_Surface* screen, const char* path)
{
    char temp[4096];
    if (snprintf(temp, sizeof temp, "%s.new", path) >= (int)sizeof temp)
        return;
    Uint8* rgb = malloc((size_t)screen->w * screen->h * 3);
    if (!rgb || SDL_LockSurface(screen) != 0) {
        free(rgb);
        return;
    }
    const int bpp = screen->format->BytesPerPixel;
    Uint8* out = rgb;
    for (int y = 0; y < screen->h; ++y) {
        const Uint8* row = (const Uint8*)screen->pixels + y * screen->pitch;
        for (int x = 0; x < screen->w; ++x, out += 3) {
            Uint32 pixel = 0;
            if (bpp == 2)
                pixel = ((const Uint16*)row)[x];
            else if (bpp == 4)
                pixel = ((const Uint32*)row)[x];
            SDL_GetRGB(pixel, screen->format, &out[0], &out[1], &out[2]);
        }
    }
    SDL_UnlockSurface(screen);
    const size_t size = (size_t)screen->w * screen->h * 3;
    int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const int whole = write(fd, rgb, size) == (ssize_t)size;
        close(fd);
        if (!whole || rename(temp, path) != 0)
            unlink(temp);
    }
    free(rgb);
}

int SDL_Flip(SDL_Surface* screen)
{
    static int (*real)(SDL_Surface*);
    if (!real) {
        endStartIfAsked();
        real = (int (*)(SDL_Surface*))dlsym(RTLD_NEXT, "SDL_Flip");
    }
    countFlip();
    const char* frame = getenv("DOVA_FRAME_FILE");
    if (frame && screen)
        keepFrame(screen, frame);
    if (hook && screen == SDL_GetVideoSurface())
        hook(screen);
    return real(screen);
}
