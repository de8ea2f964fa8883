// Calls sdlRotoZoom a given number of times on 320x240x16, for counting its instructions per
// destination pixel under callgrind (count_rotozoom.sh). Arguments: calls, keepBackground,
// "plain" for the per-pixel form (the baseline) or anything else for sdlRotoZoom, zoom, angle.
#include "plainrotozoom.h"
#include "sdltools.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? atoi(argv[1]) : 10;
    const int keepBackground = argc > 2 ? atoi(argv[2]) : 1;
    const bool plain = argc > 3 && strcmp(argv[3], "plain") == 0;
    const float zoom = argc > 4 ? float(atof(argv[4])) : 0.5f;
    const float angle = argc > 5 ? float(atof(argv[5])) : 1.0f;
    SDL_Surface* src = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x1F, 0);
    SDL_Surface* dst = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x1F, 0);
    if (!src || !dst)
        return 1;
    for (int i = 0; i < calls; ++i) {
        if (plain)
            plainRotoZoom(src, dst, zoom, angle, keepBackground);
        else
            sdlRotoZoom(src, dst, zoom, angle, keepBackground);
    }
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    return 0;
}
