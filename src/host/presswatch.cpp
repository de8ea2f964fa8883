// The press watch: the pad's events and the X server's key events read raw, without SDL or
// any library that could be in the middle of a call on the same thread.
#include "presswatch.h"

#include "bindings.h"

#include <SDL_syswm.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

int pad = -1;
bool padShared = false;  // a FIFO: one stream for SDL and the watch
int keys = -1;           // the watch's own X connection
bool isC[256];           // keycodes that type c
const unsigned kControlMask = 1u << 2;
const int kKeyPress = 2;
const int kReply = 1;
const int kGenericEvent = 35;

bool quits(const SDL_Event& e)
{
    for (const Binding<ShowAction>& b : kShowControls)
        if (b.action == ShowAction::Quit && matches(b, e))
            return true;
    return false;
}

ssize_t readSome(int fd, void* buffer, size_t size)
{
    iovec io{buffer, size};
    return readv(fd, &io, 1);
}

bool padExitPressed()
{
    js_event events[32];
    bool pressed = false;
    ssize_t n;
    while ((n = readSome(pad, events, sizeof events)) > 0)
        for (size_t i = 0; i < static_cast<size_t>(n) / sizeof(js_event); ++i) {
            SDL_Event e{};
            e.type = SDL_JOYBUTTONDOWN;
            e.jbutton.button = events[i].number;
            pressed = pressed || ((events[i].type == JS_EVENT_BUTTON) && events[i].value == 1 && quits(e));
        }
    return pressed;
}

// The X stream in whole units of 32 bytes (longer ones skipped): only events come, since the
// watch sends no request after its set-up.
unsigned char stream[4096];
size_t held = 0;
size_t skipping = 0;

bool keyUnitQuits(const unsigned char* unit)
{
    Uint16 state;
    memcpy(&state, unit + 28, sizeof state);
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = isC[unit[1]] ? SDLK_c : SDLK_UNKNOWN;
    e.key.keysym.mod = (state & kControlMask) ? KMOD_LCTRL : KMOD_NONE;
    return quits(e);
}

bool keysExitPressed()
{
    bool pressed = false;
    ssize_t n;
    while ((n = readSome(keys, stream + held, sizeof stream - held)) > 0) {
        held += static_cast<size_t>(n);
        size_t at = std::min(skipping, held);
        skipping -= at;
        while (held - at >= 32) {
            const unsigned char* unit = stream + at;
            Uint32 words = 0;
            if ((unit[0] & 0x7f) == kReply || (unit[0] & 0x7f) == kGenericEvent)
                memcpy(&words, unit + 4, sizeof words);
            const size_t size = 32 + 4 * static_cast<size_t>(words);
            pressed = pressed || ((unit[0] & 0x7f) == kKeyPress && keyUnitQuits(unit));
            const size_t taken = std::min(size, held - at);
            skipping = size - taken;
            at += taken;
        }
        memmove(stream, stream + at, held - at);
        held -= at;
    }
    return pressed;
}

void openPad()
{
    const char* named = getenv("SDL_JOYSTICK_DEVICE");
    for (const char* path : {named, "/dev/input/js0", "/dev/js0"}) {
        if (!path || pad >= 0)
            continue;
        pad = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat status;
        padShared = pad >= 0 && fstat(pad, &status) == 0 && S_ISFIFO(status.st_mode);
    }
}

template <class F>
F bound(void* xcb, const char* name)
{
    return reinterpret_cast<F>(dlsym(xcb, name));
}

// Keycodes whose symbols hold c, from the server's keyboard mapping.
void mapKeys(void* xcb, xcb_connection_t* c)
{
    auto setup = bound<decltype(&xcb_get_setup)>(xcb, "xcb_get_setup");
    auto ask = bound<decltype(&xcb_get_keyboard_mapping)>(xcb, "xcb_get_keyboard_mapping");
    auto answer = bound<decltype(&xcb_get_keyboard_mapping_reply)>(xcb, "xcb_get_keyboard_mapping_reply");
    if (!setup || !ask || !answer)
        return;
    const xcb_setup_t* s = setup(c);
    const int count = s->max_keycode - s->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* r = answer(c, ask(c, s->min_keycode, static_cast<uint8_t>(count)), nullptr);
    if (!r)
        return;
    const xcb_keysym_t* syms = reinterpret_cast<const xcb_keysym_t*>(r + 1);
    for (int k = 0; k < count; ++k)
        for (int i = 0; i < r->keysyms_per_keycode; ++i)
            if (syms[k * r->keysyms_per_keycode + i] == 'c' || syms[k * r->keysyms_per_keycode + i] == 'C')
                isC[s->min_keycode + k] = true;
    free(r);
}

// A connection of the watch's own that the server sends the window's key presses too; it
// is never closed, and no library reads it after this.
void openKeys()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return;
    void* xcb = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    auto connect = xcb ? bound<decltype(&xcb_connect)>(xcb, "xcb_connect") : nullptr;
    auto failed = xcb ? bound<decltype(&xcb_connection_has_error)>(xcb, "xcb_connection_has_error") : nullptr;
    auto select = xcb ? bound<decltype(&xcb_change_window_attributes_checked)>(xcb, "xcb_change_window_attributes_checked") : nullptr;
    auto check = xcb ? bound<decltype(&xcb_request_check)>(xcb, "xcb_request_check") : nullptr;
    auto descriptor = xcb ? bound<decltype(&xcb_get_file_descriptor)>(xcb, "xcb_get_file_descriptor") : nullptr;
    if (!connect || !failed || !select || !check || !descriptor)
        return;
    xcb_connection_t* c = connect(nullptr, nullptr);
    if (failed(c))
        return;
    mapKeys(xcb, c);
    // The window SDL takes its key presses on: the server sends them to every client that asks.
    const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS;
    xcb_generic_error_t* error = check(c, select(c, static_cast<xcb_window_t>(info.info.x11.wmwindow), XCB_CW_EVENT_MASK, &mask));
    if (error) {
        free(error);
        return;
    }
    keys = descriptor(c);
    fcntl(keys, F_SETFL, fcntl(keys, F_GETFL) | O_NONBLOCK);
}

}  // namespace

void openPressWatch()
{
    static bool opened = false;
    if (opened)
        return;
    opened = true;
    openPad();
    openKeys();
}

void dropOldPresses()
{
    if (keys >= 0)
        keysExitPressed();
    if (pad >= 0 && !padShared)
        padExitPressed();
}

bool exitPressed(bool readShared)
{
    const bool byKey = keys >= 0 && keysExitPressed();
    const bool byPad = pad >= 0 && (!padShared || readShared) && padExitPressed();
    return byKey || byPad;
}
