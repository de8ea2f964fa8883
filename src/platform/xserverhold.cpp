// One X connection held while SDL starts, through libxcb loaded at run time (Xlib's own
// transport; unlike Xlib it prints nothing on a failed attempt): the program does not link
// X11, which the handheld lacks.
#include "xserverhold.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using Connect = void* (*)(const char* display, int* screen);
using HasError = int (*)(void* connection);
using Disconnect = void (*)(void* connection);

// A reset takes milliseconds on an idle server; 3 s covers a busy machine.
const int kTries = 150;
const useconds_t kPauseUs = 20000;

bool sdlWillUseX11()
{
    const char* display = getenv("DISPLAY");
    const char* driver = getenv("SDL_VIDEODRIVER");
    return display && *display && (!driver || !*driver || strcmp(driver, "x11") == 0);
}

}  // namespace

XServerHold::XServerHold() : xcb(nullptr), connection(nullptr)
{
    if (!sdlWillUseX11())
        return;
    xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!xcb)
        return;
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    for (int i = 0; connect && hasError && disconnect && !connection && i < kTries; ++i) {
        if (i > 0)
            usleep(kPauseUs);
        connection = connect(nullptr, nullptr);
        if (hasError(connection)) {  // even a failed connection must be freed
            disconnect(connection);
            connection = nullptr;
        }
    }
}

XServerHold::~XServerHold()
{
    if (connection)
        reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"))(connection);
    if (xcb)
        dlclose(xcb);
}
