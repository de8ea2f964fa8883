/* Test shim, preloaded into dova: counts the frames it presents, and keeps the last one for
 * video drivers with no window to grab. Each SDL_Flip appends one byte to the file named by
 * DOVA_FLIP_LOG, so the file's size is the count so far; and replaces the file named by
 * DOVA_FRAME_FILE with the screen as 8-bit RGB rows, whole, so a reader never sees half. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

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
    static int log = -2;
    if (!real)
        real = (int (*)(SDL_Surface*))dlsym(RTLD_NEXT, "SDL_Flip");
    if (log == -2) {
        const char* path = getenv("DOVA_FLIP_LOG");
        log = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (log >= 0 && write(log, "f", 1) != 1)
        log = -1;
    const char* frame = getenv("DOVA_FRAME_FILE");
    if (frame && screen)
        keepFrame(screen, frame);
    return real(screen);
}
