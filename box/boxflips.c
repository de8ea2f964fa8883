/* boxflips: preloaded into the show on the device box (box/init sets LD_PRELOAD, the package's
 * own loader honours it). Counts the frames the program presents, each SDL_Flip one, in the
 * page the probe reads, and names the object that called it, so that a transition's frames
 * are told from the show's own. Costs an increment a frame; dladdr runs only when the
 * calling site changes. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "boxflips.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static struct boxFlips* count;
static const void* lastCaller;

/* The probe's page, or null until the probe has made it. */
static struct boxFlips* page(void)
{
    if (!count) {
        int fd = open(BOXFLIPS_FILE, O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return 0;
        void* p = mmap(0, sizeof *count, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        count = p == MAP_FAILED ? 0 : p;
    }
    return count;
}

static void nameCaller(struct boxFlips* c, const void* caller)
{
    Dl_info info;
    const char* name = dladdr(caller, &info) && info.dli_fname && *info.dli_fname ? info.dli_fname : "dova";
    const char* slash = strrchr(name, '/');
    name = slash ? slash + 1 : name;
    size_t i = 0;
    for (; name[i] && i < sizeof c->caller - 1; ++i)
        c->caller[i] = name[i];
    c->caller[i] = 0;
}

int SDL_Flip(void* screen)
{
    static int (*real)(void*);
    if (!real)
        real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_Flip");
    struct boxFlips* c = page();
    const void* caller = __builtin_return_address(0);
    if (c) {
        c->sequence++;
        BOXFLIPS_BARRIER();
        c->flips++;
        if (caller != lastCaller)
            nameCaller(c, caller);
        lastCaller = caller;
        BOXFLIPS_BARRIER();
        c->sequence++;
    }
    return real(screen);
}

/* A plug-in loaded after this one may put its own call where this one's was. */
int dlclose(void* handle)
{
    static int (*real)(void*);
    if (!real)
        real = (int (*)(void*))dlsym(RTLD_NEXT, "dlclose");
    lastCaller = 0;
    return real(handle);
}
