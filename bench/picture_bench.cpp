// A change's picture path (decode through scale, as the slideshow loads a picture) next to
// IMG_Load of the same file, with the ratios of one run printed at the end.
// Usage: build/bench/picture_bench --benchmark_repetitions=5
#include "scaledimage.h"
#include "exiforientation.h"
#include "shownpicture.h"
#include "benchsetup.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Picture {
    const char* label;
    const char* name;               // in benchFolder()
    std::vector<std::string> make;  // ImageMagick arguments that draw it
};

const Picture pictures[] = {
    {"jpeg4000x3000", "4000x3000.jpg", {"-size", "4000x3000", "plasma:", "-quality", "90"}},
    {"jpeg640x480", "640x480.jpg", {"-size", "640x480", "plasma:", "-quality", "90"}},
    {"png4000x3000", "4000x3000.png", {"-size", "4000x3000", "plasma:"}},
};

void BM_ImgLoad(benchmark::State& state, const std::string& file)
{
    for (auto _ : state)
        SDL_FreeSurface(IMG_Load(file.c_str()));
}

// The slideshow's orientation setting "Fit best" leaves these pictures upright.
void BM_Shown(benchmark::State& state, const std::string& file)
{
    for (auto _ : state)
        SDL_FreeSurface(loadShownPicture(file, 2, SDL_GetVideoSurface()->format));
}

void BM_ShownPlain(benchmark::State& state, const std::string& file)
{
    for (auto _ : state)
        SDL_FreeSurface(loadShownPicturePlain(file, 2));
}

// Convert and scale alone: the shown picture of a surface decoded once, outside the loop.
void BM_ConvertAndScale(benchmark::State& state, const std::string& file)
{
    SDL_Surface* decoded = IMG_Load(file.c_str());
    for (auto _ : state)
        SDL_FreeSurface(shownFromDecoded(decoded, 2, exifUpright, SDL_GetVideoSurface()->format));
    SDL_FreeSurface(decoded);
}

// The console report, keeping each benchmark's time for the ratios: the median when run
// with --benchmark_repetitions (advised on a busy machine), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1))
                times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void printRatios() const
    {
        printf("\nratios to IMG_Load of the same file, this run:\n");
        for (const Picture& p : pictures) {
            const auto base = times.find(std::string("BM_ImgLoad/") + p.label);
            if (base == times.end())
                continue;
            for (const char* path : {"BM_Shown", "BM_ShownPlain", "BM_ConvertAndScale"}) {
                const auto t = times.find(std::string(path) + "/" + p.label);
                if (t != times.end())
                    printf("  %-20s %-14s %.3fx\n", path + 3, p.label, t->second / base->second);
            }
        }
    }

private:
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0 || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE)) {
        fprintf(stderr, "benchmark set-up failed: %s\n", SDL_GetError());
        return 1;
    }
    for (const Picture& p : pictures) {
        const std::string path = benchFolder() + "/" + p.name;
        if (benchFolder().empty() || !makePicture(path, p.make)) {
            fprintf(stderr, "benchmark picture %s could not be made\n", path.c_str());
            return 1;
        }
        benchmark::RegisterBenchmark((std::string("BM_ImgLoad/") + p.label).c_str(), BM_ImgLoad, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_Shown/") + p.label).c_str(), BM_Shown, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_ShownPlain/") + p.label).c_str(), BM_ShownPlain, path)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_ConvertAndScale/") + p.label).c_str(),
                                     BM_ConvertAndScale, path)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
