/* Bench shim, preloaded into dova by bench/arm_start_count.sh: its first SDL_Flip, the
 * settings menu's first frame, ends the start. There it names a path no one else opens, the
 * mark that the count stops at in qemu's trace of system calls, writes the files then mapped
 * (from /proc/self/maps) to the file named by DOVA_MAPS_FILE, and ends the process. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int SDL_Flip(void* screen)
{
    (void)screen;
    int mark = open("/dova-start-mark/first-frame", O_RDONLY);
    if (mark >= 0)
        close(mark);
    const char* path = getenv("DOVA_MAPS_FILE");
    int in = open("/proc/self/maps", O_RDONLY);
    int out = path ? open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    char buf[4096];
    ssize_t n;
    while (in >= 0 && out >= 0 && (n = read(in, buf, sizeof buf)) > 0)
        if (write(out, buf, (size_t)n) != n)
            break;
    _exit(0);
}
