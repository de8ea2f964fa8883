// Loads one picture one way, for counting the instructions of that way alone under callgrind
// (count_picture.sh) or qemu (arm_picture_cost.sh): "imgload" (IMG_Load), "shown" (the
// slideshow's path), "plain" (the full ScaledImage path, its plain reference) or "convert"
// (convert and scale alone, of a picture decoded before counting starts), in the orientation
// setting given (default 2, fit best).
#include "countmark.h"
#include "picturecheck.h"
#include "scaledimage.h"
#include "pictureheader.h"
#include "shownpicture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((noinline)) void countedLoad(const char* how, const char* file, int orientation, SDL_Surface* decoded)
{
    if (decoded)
        SDL_FreeSurface(shownFromDecoded(decoded, orientation, exifUpright, SDL_GetVideoSurface()->format));
    else if (strcmp(how, "imgload") == 0)
        SDL_FreeSurface(IMG_Load(file));
    else if (strcmp(how, "shown") == 0)
        SDL_FreeSurface(loadShownPicture(file, orientation, SDL_GetVideoSurface()->format));
    else
        SDL_FreeSurface(loadShownPicturePlain(file, orientation, SDL_GetVideoSurface()->format));
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (argc < 3 || argc > 4 || SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE)) {
        fprintf(stderr, "usage: picture_count imgload|shown|plain|convert FILE [ORIENTATION, default 2]\n");
        return 1;
    }
    SDL_Surface* decoded = strcmp(argv[1], "convert") == 0 ? IMG_Load(argv[2]) : nullptr;
    // As the decoder process does before it forks: a child inherits the mount table read.
    preparePictureCheck();
    countMark();
    countedLoad(argv[1], argv[2], argc == 4 ? atoi(argv[3]) : 2, decoded);
    countMark();
    SDL_FreeSurface(decoded);
    SDL_Quit();
    return 0;
}
