// Test entry point: SDL with its dummy drivers, the 320x240x16 screen and SDL_ttf, as dova starts.
#include <SDL.h>
#include <SDL_ttf.h>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_JOYSTICK) < 0
        || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE) || TTF_Init() == -1) {
        fprintf(stderr, "test set-up failed: %s\n", SDL_GetError());
        return 1;
    }
    int result = RUN_ALL_TESTS();
    TTF_Quit();
    SDL_Quit();
    return result;
}
