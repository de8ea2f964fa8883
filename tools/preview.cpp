// dova-preview: runs one transition plug-in on two pictures with a scripted clock and writes
// the screen after each pass as PNG, a file a pass or all of them in one strip, with the
// pictures made and placed as the show makes and places them.
#include "picturegeometry.h"
#include "pngsave.h"
#include "scriptedhost.h"
#include "screensize.h"
#include "shownpicture.h"
#include "surfaces.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const char usage[] =
    "usage: dova-preview PLUGIN.so OLD_PICTURE NEW_PICTURE OUT_PREFIX [V...]\n"
    "       dova-preview --strip OUT.png PLUGIN.so OLD_PICTURE NEW_PICTURE [V...]\n"
    "Runs the plug-in for one transition whose clock reads V... (one value a pass; without\n"
    "any, five evenly spaced over the plug-in's full scale, from 1/6 to 5/6 of it) and writes\n"
    "the screen after each pass as PNG: to OUT_PREFIX-<pass>-<V>.png, or side by side into\n"
    "OUT.png, each frame in a white border of 2 pixels. Both pictures are made as the show\n"
    "makes them (\"Horizontal\": upright by their camera's tag, scaled to 240 rows, at most\n"
    "320 columns) and centred on black as the show places them.\n";

const int kBorder = 2;        // white around each frame of a strip
const int kMostInStrip = 100; // a strip wider than this is wider than SDL makes a surface

struct Options {
    const char* strip = nullptr;  // the strip's file; null: a file a pass
    const char* plugin = nullptr;
    const char* oldPicture = nullptr;
    const char* newPicture = nullptr;
    const char* prefix = nullptr;
    std::vector<int> values;  // empty: chosen from the full scale
};

// The screen after one pass, and the clock value it drew.
struct Pass {
    int v;
    SDL_Surface* screen;
};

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

bool parseOptions(int argc, char** argv, Options* options)
{
    int first = 1;
    if (argc > 1 && strcmp(argv[1], "--strip") == 0) {
        if (argc < 6)
            return false;
        options->strip = argv[2];
        first = 3;
    } else if (argc < 5) {
        return false;
    }
    options->plugin = argv[first];
    options->oldPicture = argv[first + 1];
    options->newPicture = argv[first + 2];
    if (!options->strip)
        options->prefix = argv[first + 3];
    const int valuesAt = first + (options->strip ? 3 : 4);
    return parseValues(argc - valuesAt, argv + valuesAt, &options->values);
}

// The picture's file as the show would hand it to a transition: its shown picture on a
// black 320x240 frame in the screen's format, top row 0. Null when the show cannot load it.
SDL_Surface* loadFrame(const char* path, SDL_Surface* screen)
{
    SDL_Surface* picture = loadShownPicture(path, 0, screen->format);
    if (!picture) {
        fprintf(stderr, "dova-preview: %s: not a picture the show can load\n", path);
        return nullptr;
    }
    SDL_Surface* frame = sdlCreateSurface(kScreenWidth, kScreenHeight, 0);
    SDL_FillRect(frame, nullptr, 0);
    SDL_Rect at{Sint16(shownPlacement(picture->w)), 0, 0, 0};
    SDL_BlitSurface(picture, nullptr, frame, &at);
    SDL_FreeSurface(picture);
    return frame;
}

// A copy of surface in the screen's format.
SDL_Surface* copyOf(SDL_Surface* surface)
{
    SDL_Surface* copy = sdlCreateSurface(surface->w, surface->h, 0);
    SDL_BlitSurface(surface, nullptr, copy, nullptr);
    return copy;
}

// One transition of the plug-in at path over the clock values, loaded afresh as dova loads
// it; the screen after each pass in *passes. False when the plug-in does not load or names
// itself with null (dova leaves such a plug-in out).
bool runTransition(const std::string& path, SDL_Surface* screen, SDL_Surface* oldFrame,
                   SDL_Surface* newFrame, const std::vector<int>& values, std::vector<Pass>* passes)
{
    EffectPlugin plugin(path);
    if (!plugin.loaded()) {
        fprintf(stderr, "dova-preview: %s\n", plugin.error().c_str());
        return false;
    }
    if (!plugin.name()) {
        fprintf(stderr, "dova-preview: %s: dova_pluginName gives no name\n", path.c_str());
        return false;
    }
    if (passes) {
        printf("%s\n", plugin.name());
        onPassEnd([&](int v) { passes->push_back({v, copyOf(screen)}); });
    }
    scriptClock(values);
    SDL_BlitSurface(oldFrame, nullptr, screen, nullptr);
    plugin.fade(screen, oldFrame, newFrame);
    onPassEnd(nullptr);
    return true;
}

// Five clock values from 1/6 to 5/6 of the full scale the plug-in asks for in a first pass;
// empty when it does not load or asks for none.
std::vector<int> evenValues(const std::string& path, SDL_Surface* screen, SDL_Surface* oldFrame,
                            SDL_Surface* newFrame)
{
    std::vector<int> values;
    if (!runTransition(path, screen, oldFrame, newFrame, {0}, nullptr))
        return values;
    const int full = lastFullScale();
    if (full <= 0)
        fprintf(stderr, "dova-preview: %s: asks the clock for no full scale\n", path.c_str());
    for (int i = 1; full > 0 && i <= 5; ++i)
        values.push_back(full * i / 6);
    return values;
}

bool writePasses(const std::vector<Pass>& passes, const std::string& prefix)
{
    for (size_t i = 0; i < passes.size(); ++i) {
        char name[32];
        snprintf(name, sizeof name, "-%02zu-%d.png", i + 1, passes[i].v);
        const std::string path = prefix + name;
        if (!savePng(passes[i].screen, path.c_str()))
            return false;
        printf("%s\n", path.c_str());
    }
    return true;
}

bool writeStrip(const std::vector<Pass>& passes, const char* path)
{
    if (passes.empty() || passes.size() > size_t(kMostInStrip)) {
        fprintf(stderr, "dova-preview: %zu passes: a strip holds 1 to %d\n", passes.size(),
                kMostInStrip);
        return false;
    }
    const int cell = kScreenWidth + 2 * kBorder;
    SDL_Surface* strip = sdlCreateSurface(cell * int(passes.size()), kScreenHeight + 2 * kBorder, 0);
    SDL_FillRect(strip, nullptr, SDL_MapRGB(strip->format, 255, 255, 255));
    for (size_t i = 0; i < passes.size(); ++i) {
        SDL_Rect at{Sint16(kBorder + cell * int(i)), Sint16(kBorder), 0, 0};
        SDL_BlitSurface(passes[i].screen, nullptr, strip, &at);
    }
    const bool written = savePng(strip, path);
    SDL_FreeSurface(strip);
    if (written)
        printf("%s\n", path);
    return written;
}

bool preview(const Options& options, SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    std::string path = options.plugin;
    if (path.find('/') == std::string::npos)
        path = "./" + path;  // dlopen would search the library path for a bare name
    std::vector<int> values = options.values;
    if (values.empty())
        values = evenValues(path, screen, oldFrame, newFrame);
    std::vector<Pass> passes;
    bool done = !values.empty() && runTransition(path, screen, oldFrame, newFrame, values, &passes);
    if (done)
        done = options.strip ? writeStrip(passes, options.strip) : writePasses(passes, options.prefix);
    for (Pass& pass : passes)
        SDL_FreeSurface(pass.screen);
    return done;
}

int run(const Options& options)
{
    SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_Surface* oldFrame = loadFrame(options.oldPicture, screen);
    SDL_Surface* newFrame = oldFrame ? loadFrame(options.newPicture, screen) : nullptr;
    const bool done = newFrame && preview(options, screen, oldFrame, newFrame);
    SDL_FreeSurface(newFrame);
    SDL_FreeSurface(oldFrame);
    return done ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, &options)) {
        fputs(usage, stderr);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);  // no window needed; an explicit choice is kept
    if (SDL_Init(SDL_INIT_VIDEO) < 0
        || !SDL_SetVideoMode(kScreenWidth, kScreenHeight, 16, SDL_SWSURFACE)) {
        fprintf(stderr, "dova-preview: SDL: %s\n", SDL_GetError());
        return 1;
    }
    const int status = run(options);
    SDL_Quit();
    return status;
}
