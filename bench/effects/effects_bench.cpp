// Frames of each transition at 320x240x16 at several clock values across the transition, of
// sdlRotoZoom alone, and of one plain full-screen blit: the floor to compare them with. Ends
// with each effect's frame as a multiple of the blit's time measured in the same run, and the
// goals that concern them.
#include "benchframes.h"
#include "scriptedhost.h"
#include "sdltools.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Passes per transition call: the sine scrolls draw nothing on their first pass, so one
// undrawn pass in ten is counted with them.
const int passes = 10;

void effect(benchmark::State& state, const std::string& name, int clock)
{
    Frames f;
    EffectPlugin plugin(DOVA_PLUGIN_DIR "/" + name + ".so");
    if (!plugin.loaded()) {
        state.SkipWithError(plugin.error().c_str());
        return;
    }
    scriptClock(std::vector<int>(passes, clock));
    for (auto _ : state) {
        rewindClock();
        plugin.fade(f.screen, f.oldFrame, f.newFrame);
    }
    state.SetItemsProcessed(state.iterations() * passes);
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()) * passes, benchmark::Counter::kIsRate);
}

void plainBlit(benchmark::State& state)
{
    Frames f;
    for (auto _ : state)
        SDL_BlitSurface(f.newFrame, nullptr, f.screen, nullptr);
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void rotoZoom(benchmark::State& state)
{
    Frames f;
    for (auto _ : state)
        sdlRotoZoom(f.oldFrame, f.screen, 0.5f, 1.0f, int(state.range(0)));
    state.SetItemsProcessed(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Seconds per frame of one pass of the plug-in at the clock, and of one plain blit, each the
// best of many short runs taken turn about: the ratio holds on a busy machine, whose
// interruptions only ever add time.
double pairedRatio(const std::string& dir, const std::string& name, int clock)
{
    Frames f;
    EffectPlugin plugin(dir + "/" + name + ".so");
    if (!plugin.loaded())
        return -1;
    scriptClock(std::vector<int>(passes, clock));
    using Clock = std::chrono::steady_clock;
    double bestEffect = 1e9, bestBlit = 1e9;
    for (int round = 0; round < 25; ++round) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < passes; ++i)
            SDL_BlitSurface(f.newFrame, nullptr, f.screen, nullptr);
        bestBlit = std::min(bestBlit, std::chrono::duration<double>(Clock::now() - start).count());
        rewindClock();
        start = Clock::now();
        plugin.fade(f.screen, f.oldFrame, f.newFrame);
        bestEffect = std::min(bestEffect, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return bestEffect / bestBlit;
}

struct Effect {
    const char* name;
    std::vector<int> clocks;
};

std::string runName(const Effect& e, int clock)
{
    return std::string(e.name) + "/clock:" + std::to_string(clock);
}

} // namespace

// One goal's row: the worst ratio of the effects it covers, or "not built" when DIR has none.
void printGoal(const char* measure, double worst, const char* goal)
{
    if (worst < 0)
        printf("| %s | not built | %s |\n", measure, goal);
    else
        printf("| %s | %.2fx | %s |\n", measure, worst, goal);
}

// Each effect's frame against the blit, and the goals that concern them, for the plug-ins
// in dir; effects not built there (the plain forms exist for a few) are left out.
template <size_t N>
void printRatios(const Effect (&effects)[N], const std::string& dir)
{
    std::map<std::string, double> ratios;
    printf("\n%s: frame time / plain 320x240 blit (best of 25 turn-about runs each)\n", dir.c_str());
    for (const Effect& e : effects) {
        if (!EffectPlugin(dir + "/" + e.name + ".so").loaded())
            continue;
        printf("%-14s", e.name);
        for (int clock : e.clocks) {
            ratios[runName(e, clock)] = pairedRatio(dir, e.name, clock);
            printf("  %d: %.2fx", clock, ratios[runName(e, clock)]);
        }
        printf("\n");
    }
    auto worst = [&](std::initializer_list<const char*> names, std::initializer_list<int> clocks) {
        double w = -1;
        for (const char* n : names)
            for (int clock : clocks) {
                auto r = ratios.find(std::string(n) + "/clock:" + std::to_string(clock));
                if (r != ratios.end())
                    w = std::max(w, r->second);
            }
        return w;
    };
    printf("\n| measure | measured (worst) | goal |\n|---|---|---|\n");
    printGoal("sine scroll frame / blit", worst({"sine_l2r", "sine_r2l"}, {10, 60, 120, 180, 236}),
              "<= 1.5x");
    printGoal("spin frame / blit, every clock",
              worst({"spinout_right", "spinout_left", "spinin_right", "spinin_left"},
                    {1, 100, 250, 500, 750, 900, 999}),
              "<= 2x");
    printGoal("cross-fade frame / blit", worst({"crossfade"}, {0, 32, 127, 128, 200, 255}), "<= 3x");
}

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE)) {
        fprintf(stderr, "bench set-up failed: %s\n", SDL_GetError());
        return 1;
    }
    benchmark::RegisterBenchmark("PlainBlit320x240", plainBlit);
    benchmark::RegisterBenchmark("SdlRotoZoom/zoom0.5/angle1/keepBackground", rotoZoom)
        ->Arg(1)->Arg(0);
    // From just begun to nearly done; the sine sweep is over once the clock reads 240, the
    // spins are near zoom 1 at 1 (out) and 999 (in).
    const std::vector<int> wide = {16, 80, 160, 240, 304}, high = {12, 60, 120, 180, 228};
    const std::vector<int> sine = {10, 60, 120, 180, 236}, fade = {0, 32, 127, 128, 200, 255};
    const std::vector<int> spin = {1, 100, 250, 500, 750, 900, 999};
    const Effect effects[] = {
        {"crossfade", fade},    {"scroll_l2r", wide},   {"scroll_r2l", wide},
        {"scroll_t2b", high},   {"scroll_b2t", high},   {"wipe_l2r", wide},
        {"wipe_r2l", wide},     {"wipe_t2b", high},     {"wipe_b2t", high},
        {"sine_l2r", sine},     {"sine_r2l", sine},     {"spinout_right", spin},
        {"spinout_left", spin}, {"spinin_right", spin}, {"spinin_left", spin},
    };
    for (const Effect& e : effects)
        for (int clock : e.clocks)
            benchmark::RegisterBenchmark(runName(e, clock).c_str(), effect, std::string(e.name), clock);
    benchmark::Initialize(&argc, argv);
    // --ratios-only: the tables below without the benchmarks above. --before=DIR: the same
    // table for the plug-ins in DIR too (other builds of them), measured in the same run.
    std::string before;
    bool benchmarks = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ratios-only")
            benchmarks = false;
        else if (arg.rfind("--before=", 0) == 0)
            before = arg.substr(9);
    }
    if (benchmarks)
        benchmark::RunSpecifiedBenchmarks();
    if (!before.empty())
        printRatios(effects, before);
    printRatios(effects, DOVA_PLUGIN_DIR);
    SDL_Quit();
    return 0;
}
