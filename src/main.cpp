// Entry point: brings up SDL, the screen, the pad and SDL_ttf; every end hands over to the device menu.
#include "main.h"

#include <SDL_ttf.h>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

SDL_Surface* screen = nullptr;
SDL_Joystick* joy = nullptr;

void Terminate()
{
    SDL_Quit();
    // On failure there is nobody to tell: the process ends with the status it had.
    [[maybe_unused]] int moved = chdir("/usr/gp2x");
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}

static void startUp()
{
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
        exit(1);
    }
    atexit(Terminate);
    SDL_ShowCursor(SDL_DISABLE);
    screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    if (!screen) {
        fprintf(stderr, "Couldn't set 320x240x16 video mode: %s\n", SDL_GetError());
        exit(2);
    }
    if (SDL_NumJoysticks() > 0) {
        joy = SDL_JoystickOpen(0);
        if (!joy)
            fprintf(stderr, "Couldn't open joystick 0: %s\n", SDL_GetError());
    }
    if (TTF_Init() == -1)
        exit(3);
}

int main(int, char**)
{
    startUp();
    return 0;
}
