// Entry point: start-up, the hand-over to the device menu at every end, then the show.
#include "main.h"

#include "decoderlink.h"
#include "decoderprocess.h"
#include "programend.h"
#include "screensize.h"
#include "slideshow.h"
#include "xserverhold.h"

#include <SDL_ttf.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

SDL_Surface* screen = nullptr;
SDL_Joystick* joy = nullptr;

namespace {

const Uint32 kSubsystems = SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK;
const char* const kNoDisplay = "no display (DISPLAY is unset and there is no /dev/fb0)";

// Every end once SDL runs: no decoder may outlive the show, and the device menu comes last
// since it replaces the process.
void handOver()
{
    endDecoderChildren();
    endDecoderProcess();
    Terminate();
}

// False on a desktop with nothing to show a window on. SDL would then fall back to drivers that
// draw in the terminal (aalib, caca); a driver the caller named, and the framebuffer that
// SDL's fbcon opens (SDL_FBDEV, else /dev/fb0, as on the handheld), are left to SDL.
bool displayAround()
{
    const char* display = getenv("DISPLAY");
    const char* fbdev = getenv("SDL_FBDEV");
    return getenv("SDL_VIDEODRIVER") || (display && *display) || access(fbdev ? fbdev : "/dev/fb0", F_OK) == 0;
}

// SDL turns SIGINT and SIGTERM into its quit request; a hang-up (the session gone) asks for
// the same end, hand-over included, through the same handler.
void hangUpAsQuit()
{
    struct sigaction term;
    if (sigaction(SIGTERM, nullptr, &term) == 0 && term.sa_handler != SIG_DFL && term.sa_handler != SIG_IGN)
        sigaction(SIGHUP, &term, nullptr);
}

// Started through the SD-card package's own loader, the process and its window would carry
// the loader's name (both follow the executed file); they take the program's from argv[0].
// A window class the caller chose stays.
void nameAfter(const char* argv0)
{
    if (!argv0 || !*argv0)
        return;
    const char* slash = strrchr(argv0, '/');
    const char* name = slash ? slash + 1 : argv0;
    prctl(PR_SET_NAME, reinterpret_cast<unsigned long>(name), 0UL, 0UL, 0UL);
    setenv("SDL_VIDEO_X11_WMCLASS", name, 0);
}

// The screen, or the end of the program with status 2. The title is for a desktop's window;
// the handheld's framebuffer has none.
void openScreen(bool display)
{
    if (display) {
        SDL_ShowCursor(SDL_DISABLE);
        SDL_WM_SetCaption("dova", "dova");
        screen = SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE);
    }
    if (!screen) {
        fprintf(stderr, "Couldn't set 320x240x16 video mode: %s\n", display ? SDL_GetError() : kNoDisplay);
        endProgram(2);
    }
}

void startUp()
{
    const bool display = displayAround();
    const XServerHold hold;  // until SDL has connected (xserverhold.h)
    // Without a display the show cannot run: nothing is started, SDL's video least of all,
    // which would come up in the terminal.
    if (SDL_Init(display ? kSubsystems : 0) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        endProgram(1);  // nothing to hand over to yet
    }
    setProgramEnd(handOver);
    hangUpAsQuit();
    openScreen(display);
    if (SDL_NumJoysticks() > 0) {
        joy = SDL_JoystickOpen(0);
        if (!joy)
            fprintf(stderr, "Couldn't open joystick 0: %s\n", SDL_GetError());
    }
    // Silent on purpose: without SDL_ttf no screen can show text; the status alone tells.
    if (TTF_Init() == -1)
        endProgram(3);
}

}  // namespace

void Terminate()
{
    SDL_Quit();
    // On failure there is nobody to tell: the process ends with the status it had.
    [[maybe_unused]] int moved = chdir("/usr/gp2x");
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}

int main(int, char** argv)
{
    // Before anything maps a screen, fonts or plug-ins: each decoder child is a fork of this
    // small process instead of the show. Without it the show forks its own children.
    startDecoderProcess();
    nameAfter(argv[0]);
    startUp();
    runShow();
    return 0;  // through the hand-over, as every end
}
