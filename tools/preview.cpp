// dova-preview: runs one transition plug-in on two pictures with a scripted clock and writes
// the screen after each pass as a BMP file, so an effect can be seen without the device.
#include "scriptedhost.h"
#include "sdltools.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char usage[] =
    "usage: dova-preview PLUGIN.so OLD_PICTURE NEW_PICTURE OUT_PREFIX V...\n"
    "Runs the plug-in for one transition whose clock reads V... (one value per pass) and\n"
    "writes the screen after each pass to OUT_PREFIX-<pass>-<V>.bmp. Pictures of any size\n"
    "are centred on a black 320x240 frame, unscaled.\n";

// A 320x240 frame in the screen's format with the picture centred on black; null on failure.
SDL_Surface* loadFrame(const char* path)
{
    SDL_Surface* picture = IMG_Load(path);
    if (!picture) {
        fprintf(stderr, "dova-preview: %s: %s\n", path, IMG_GetError());
        return nullptr;
    }
    SDL_Surface* frame = sdlCreateSurface(320, 240, 0);
    SDL_FillRect(frame, nullptr, 0);
    SDL_Rect at{Sint16((320 - picture->w) / 2), Sint16((240 - picture->h) / 2), 0, 0};
    SDL_BlitSurface(picture, nullptr, frame, &at);
    SDL_FreeSurface(picture);
    return frame;
}

// The clock values, all integers; false on anything else.
bool parseValues(int count, char** texts, std::vector<int>* values)
{
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        const long value = strtol(texts[i], &end, 10);
        if (end == texts[i] || *end || value < -1000000 || value > 1000000) {
            fprintf(stderr, "dova-preview: not a clock value: %s\n", texts[i]);
            return false;
        }
        values->push_back(int(value));
    }
    return true;
}

// Runs the transition, writing one file per pass; false when a file cannot be written.
bool writePasses(const EffectPlugin& plugin, SDL_Surface* screen, SDL_Surface* oldFrame,
                 SDL_Surface* newFrame, const std::string& prefix, const std::vector<int>& values)
{
    bool written = true;
    int pass = 0;
    onPassEnd([&](int v) {
        char name[32];
        snprintf(name, sizeof name, "-%02d-%d.bmp", ++pass, v);
        const std::string path = prefix + name;
        if (SDL_SaveBMP(screen, path.c_str()) == 0) {
            printf("%s\n", path.c_str());
        } else {
            fprintf(stderr, "dova-preview: %s: %s\n", path.c_str(), SDL_GetError());
            written = false;
        }
    });
    scriptClock(values);
    SDL_BlitSurface(oldFrame, nullptr, screen, nullptr);
    plugin.fade(screen, oldFrame, newFrame);
    onPassEnd(nullptr);
    return written;
}

int preview(char** argv, const std::vector<int>& values)
{
    std::string path = argv[1];
    if (path.find('/') == std::string::npos)
        path = "./" + path; // dlopen would search the library path for a bare name
    EffectPlugin plugin(path);
    if (!plugin.loaded()) {
        fprintf(stderr, "dova-preview: %s\n", plugin.error().c_str());
        return 1;
    }
    if (!plugin.name()) {  // dova leaves such a plug-in out
        fprintf(stderr, "dova-preview: %s: dova_pluginName gives no name\n", path.c_str());
        return 1;
    }
    SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_Surface* oldFrame = loadFrame(argv[2]);
    SDL_Surface* newFrame = oldFrame ? loadFrame(argv[3]) : nullptr;
    int status = 1;
    if (newFrame) {
        printf("%s\n", plugin.name());
        status = writePasses(plugin, screen, oldFrame, newFrame, argv[4], values) ? 0 : 1;
    }
    SDL_FreeSurface(newFrame);
    SDL_FreeSurface(oldFrame);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<int> values;
    if (argc < 6 || !parseValues(argc - 5, argv + 5, &values)) {
        fputs(usage, stderr);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0); // no window needed; an explicit choice is kept
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE)) {
        fprintf(stderr, "dova-preview: SDL: %s\n", SDL_GetError());
        return 1;
    }
    const int status = preview(argv, values);
    SDL_Quit();
    return status;
}
