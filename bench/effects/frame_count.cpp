// Draws a given number of frames of one transition plug-in, or of sdlRotoZoom, calling
// frameMark() at the end of each, so that bench/effects/arm_frame_cost.sh can count the ARM
// instructions between two marks in qemu's trace.
//   frame_count PLUGIN.so FRAMES CLOCK...  FRAMES passes at each CLOCK in turn: a value ("1"),
//                                          a share of the plug-in's full scale ("50%") or
//                                          "last" (the full scale); prints the full scale
//                                          and the clock values
//   frame_count rotozoom ZOOM ANGLE FRAMES sdlRotoZoom onto the screen, background kept
//   frame_count loop N                     a mark, 2 N instructions on ARM, a mark
//   frame_count loader                     prints the dynamic loader's code range (hex)
#include "benchframes.h"
#include "scriptedhost.h"
#include "sdltools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The trace names the function of each instruction: this one's name marks the frames' ends.
extern "C" __attribute__((noinline)) void frameMark()
{
    asm volatile("");
}

namespace {

// The clock value that CLOCK names on a plug-in of the given full scale.
int clockValue(const std::string& clock, int fullScale)
{
    if (clock == "last")
        return fullScale;
    const int n = atoi(clock.c_str());
    return !clock.empty() && clock.back() == '%' ? int(long(fullScale) * n / 100) : n;
}

int effect(const std::string& path, int frames, const std::vector<std::string>& clocks)
{
    EffectPlugin plugin(path);
    if (!plugin.loaded()) {
        fprintf(stderr, "frame_count: %s\n", plugin.error().c_str());
        return 1;
    }
    Frames f;
    // One pass at 0 asks the plug-in its full scale.
    scriptClock({0});
    plugin.fade(f.screen, f.oldFrame, f.newFrame);
    const int fullScale = lastFullScale();
    printf("%d", fullScale);
    onPassEnd([](int) { frameMark(); });
    for (const std::string& clock : clocks) {
        const int value = clockValue(clock, fullScale);
        scriptClock(std::vector<int>(size_t(frames), value));
        plugin.fade(f.screen, f.oldFrame, f.newFrame);
        printf(" %d", value);
    }
    onPassEnd(nullptr);
    printf("\n");
    return 0;
}

int rotoZoom(float zoom, float angle, int frames)
{
    Frames f;
    frameMark();
    for (int i = 0; i < frames; ++i) {
        sdlRotoZoom(f.oldFrame, f.screen, zoom, angle, 1);
        frameMark();
    }
    return 0;
}

int loop(unsigned n)
{
#ifdef __arm__
    frameMark();
    if (n)
        asm volatile("1: subs %0, %0, #1\n\tbne 1b" : "+r"(n) : : "cc");
    frameMark();
    return 0;
#else
    (void)n;
    fputs("frame_count: loop counts ARM instructions only\n", stderr);
    return 1;
#endif
}

// Start-up runs millions of loader instructions: the script leaves this range out of the trace.
int loaderRange()
{
    FILE* maps = fopen("/proc/self/maps", "r");
    char line[512];
    int status = 1;
    while (maps && fgets(line, sizeof line, maps))
        if (strstr(line, "ld-linux") && strstr(line, " r-x")) {
            printf("%.*s\n", int(strcspn(line, " ")), line);
            status = 0;
            break;
        }
    if (maps)
        fclose(maps);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "";
    if (what == "loader")
        return loaderRange();
    if (what == "loop" && argc == 3)
        return loop(unsigned(strtoul(argv[2], nullptr, 10)));
    const bool roto = what == "rotozoom";
    if (roto ? argc != 5 : argc < 4) {
        fputs("usage: frame_count PLUGIN.so FRAMES CLOCK... | rotozoom ZOOM ANGLE FRAMES | loop N\n",
              stderr);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE)) {
        fprintf(stderr, "frame_count: SDL: %s\n", SDL_GetError());
        return 1;
    }
    const int status = roto ? rotoZoom(float(atof(argv[2])), float(atof(argv[3])), atoi(argv[4]))
                            : effect(what, atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
    SDL_Quit();
    return status;
}
