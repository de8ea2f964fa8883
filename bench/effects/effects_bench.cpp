// Frames per second of each transition at 320x240x16 with the clock held mid-way, of
// sdlRotoZoom alone, and of one plain full-screen blit: the floor to compare them with.
#include "scriptedhost.h"
#include "sdltools.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Passes per transition call: the sine scrolls draw nothing on their first pass, so one
// undrawn pass in ten is counted with them.
const int passes = 10;

struct Frames {
    SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_Surface* oldFrame = sdlCreateSurface(320, 240, 0);
    SDL_Surface* newFrame = sdlCreateSurface(320, 240, 0);
    Frames()
    {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) {
                static_cast<Uint16*>(oldFrame->pixels)[y * oldFrame->pitch / 2 + x] = Uint16(x * 7 + y);
                static_cast<Uint16*>(newFrame->pixels)[y * newFrame->pitch / 2 + x] = Uint16(x + y * 5);
            }
    }
    ~Frames()
    {
        SDL_FreeSurface(oldFrame);
        SDL_FreeSurface(newFrame);
    }
};

void effect(benchmark::State& state, const std::string& name, int midClock)
{
    Frames f;
    EffectPlugin plugin(DOVA_PLUGIN_DIR "/" + name + ".so");
    if (!plugin.loaded()) {
        state.SkipWithError(plugin.error().c_str());
        return;
    }
    scriptClock(std::vector<int>(passes, midClock));
    for (auto _ : state) {
        rewindClock();
        plugin.fade(f.screen, f.oldFrame, f.newFrame);
    }
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()) * passes, benchmark::Counter::kIsRate);
}

void plainBlit(benchmark::State& state)
{
    Frames f;
    for (auto _ : state)
        SDL_BlitSurface(f.newFrame, nullptr, f.screen, nullptr);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void rotoZoom(benchmark::State& state)
{
    Frames f;
    for (auto _ : state)
        sdlRotoZoom(f.oldFrame, f.screen, 0.5f, 1.0f, int(state.range(0)));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

} // namespace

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
    const struct {
        const char* name;
        int midClock;
    } effects[] = {
        {"crossfade", 127},     {"scroll_l2r", 160},    {"scroll_r2l", 160},
        {"scroll_t2b", 120},    {"scroll_b2t", 120},    {"wipe_l2r", 160},
        {"wipe_r2l", 160},      {"wipe_t2b", 120},      {"wipe_b2t", 120},
        {"sine_l2r", 80},       {"sine_r2l", 80},       {"spinout_right", 500},
        {"spinout_left", 500},  {"spinin_right", 500},  {"spinin_left", 500},
    };
    for (const auto& e : effects)
        benchmark::RegisterBenchmark(e.name, effect, std::string(e.name), e.midClock);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    SDL_Quit();
    return 0;
}
