// Draws frames of one transition plug-in, of sdlRotoZoom or of a plain blit, calling
// frameMark() at the end of each, so that a counter can take the instructions between two
// marks: qemu's instruction-counting plug-in (bench/qemu_count.c) or its trace on ARM
// (bench/effects/arm_frame_cost.sh), callgrind here (bench/effects/count_frames.sh).
//   frame_count PLUGIN.so FRAMES CLOCK...  FRAMES passes at each CLOCK in turn: a value ("1"),
//                                          a share of the plug-in's full scale ("50%") or
//                                          "last" (the full scale); prints the full scale
//                                          and the clock values
//   frame_count PLUGIN.so every [STEP%]    one transition, one pass at every clock from 0 to
//                                          a hundredth past the full scale (a late last pass
//                                          reads past it), or at every STEP% of it, after an
//                                          uncounted one through every tenth; prints the full
//                                          scale and the clock values
//   frame_count rotozoom ZOOM ANGLE FRAMES sdlRotoZoom onto the screen, background kept
//   frame_count blit FRAMES                SDL_BlitSurface of a whole frame onto the screen
//   frame_count loop N                     a mark, 2 N instructions on ARM, a mark
//   frame_count loader                     prints the dynamic loader's code range (hex)
#include "../countmark.h"
#include "benchframes.h"
#include "scriptedhost.h"
#include "sdltools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Callgrind names the function of each instruction: this one's name marks the frames' ends.
// On ARM it also makes the system call qemu_count.c takes for a mark.
extern "C" __attribute__((noinline)) void frameMark()
{
    countMark();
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

// Loads the plug-in at path and hands it, the frames and its full scale (asked by one pass at
// 0) to use; 1 with the loader's message when it does not load.
int withPlugin(const std::string& path,
               const std::function<int(const EffectPlugin&, Frames&, int fullScale)>& use)
{
    EffectPlugin plugin(path);
    if (!plugin.loaded()) {
        fprintf(stderr, "frame_count: %s\n", plugin.error().c_str());
        return 1;
    }
    Frames f;
    scriptClock({0});
    plugin.fade(f.screen, f.oldFrame, f.newFrame);
    return use(plugin, f, lastFullScale());
}

int effect(const EffectPlugin& plugin, Frames& f, int fullScale, int frames,
           const std::vector<std::string>& clocks)
{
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

// One transition through the clocks listed, a mark after each pass, after an unmarked one
// through the warm-up clocks: the effects keep state within a transition (the sine sweep's
// position), not from one to the next.
void playClocks(const EffectPlugin& plugin, Frames& f, const std::vector<int>& warmUp,
                const std::vector<int>& clocks)
{
    scriptClock(warmUp);
    plugin.fade(f.screen, f.oldFrame, f.newFrame);
    scriptClock(clocks);
    frameMark();
    onPassEnd([](int) { frameMark(); });
    plugin.fade(f.screen, f.oldFrame, f.newFrame);
    onPassEnd(nullptr);
}

// Every clock (or every STEP% of the full scale) of one transition, in order.
int everyClock(const EffectPlugin& plugin, Frames& f, int fullScale, const std::string& step)
{
    std::vector<int> warmUp, clocks;
    for (int tenth = 1; tenth <= 10; ++tenth)
        warmUp.push_back(fullScale * tenth / 10);
    const int percent = step.empty() ? 0 : atoi(step.c_str());
    if (percent > 0)
        for (int share = 0; share <= 100; share += percent)
            clocks.push_back(int(long(fullScale) * share / 100));
    else
        for (int v = 0; v <= fullScale + fullScale / 100; ++v)
            clocks.push_back(v);
    printf("%d", fullScale);
    for (int v : clocks)
        printf(" %d", v);
    printf("\n");
    fflush(stdout);
    playClocks(plugin, f, warmUp, clocks);
    return 0;
}

int blit(int frames)
{
    Frames f;
    frameMark();
    for (int i = 0; i < frames; ++i) {
        SDL_BlitSurface(f.newFrame, nullptr, f.screen, nullptr);
        frameMark();
    }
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
    const bool roto = what == "rotozoom", plain = what == "blit";
    const bool every = argc > 2 && std::string(argv[2]) == "every";
    if (roto ? argc != 5 : plain ? argc != 3 : every ? argc > 4 : argc < 4) {
        fputs("usage: frame_count PLUGIN.so FRAMES CLOCK... | PLUGIN.so every [STEP%] |"
              " rotozoom ZOOM ANGLE FRAMES | blit FRAMES | loop N\n", stderr);
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE)) {
        fprintf(stderr, "frame_count: SDL: %s\n", SDL_GetError());
        return 1;
    }
    int status;
    if (roto)
        status = rotoZoom(float(atof(argv[2])), float(atof(argv[3])), atoi(argv[4]));
    else if (plain)
        status = blit(atoi(argv[2]));
    else if (every)
        status = withPlugin(what, [&](const EffectPlugin& plugin, Frames& f, int fullScale) {
            return everyClock(plugin, f, fullScale, argc > 3 ? argv[3] : "");
        });
    else
        status = withPlugin(what, [&](const EffectPlugin& plugin, Frames& f, int fullScale) {
            return effect(plugin, f, fullScale, atoi(argv[2]),
                          std::vector<std::string>(argv + 3, argv + argc));
        });
    SDL_Quit();
    return status;
}
