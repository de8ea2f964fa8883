// The change with and without a prefetched picture (Right press to the first transition frame,
// 12 MP JPEGs), a 640x480 and a 12 MP JPEG through the decoder child and in-process next to
// IMG_Load of them, and
// peak memory of a decode in the child against one in-process. Run through bench/decoder.sh,
// which prints the ratios. Like the program, it starts the decoder process before SDL.
#include "benchsetup.h"
#include "decoderprocess.h"
#include "pictureloader.h"
#include "plugins.h"
#include "scaledimage.h"
#include "shownpicture.h"
#include "sdltools.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string jpegs[2];  // in benchFolder(), made by main
std::string smallJpeg;
const unsigned kOneFrameMs = 1;  // the plug-in draws its first frame and finds its time up

// What the change does once it has the next picture: two frames and the transition's start.
void transition(Plugins& plugins, int choice, SDL_Surface* current, SDL_Surface* next)
{
    SDL_Surface* oldFrame = sdlCreateSurface(320, 240, 0);
    SDL_Surface* newFrame = sdlCreateSurface(320, 240, 0);
    SDL_BlitSurface(current, nullptr, oldFrame, nullptr);
    SDL_BlitSurface(next, nullptr, newFrame, nullptr);
    plugins.call(choice, SDL_GetVideoSurface(), oldFrame, newFrame, kOneFrameMs);
    SDL_FreeSurface(newFrame);
    SDL_FreeSurface(oldFrame);
}

void BM_RightToFirstFrame(benchmark::State& state)
{
    const bool prefetched = state.range(0) != 0;
    const int choice = static_cast<int>(state.range(1));  // 2: the first plug-in; 0: none
    Plugins plugins;
    plugins.scan();
    PictureLoader loader(SDL_GetVideoSurface()->format);
    SDL_Surface* current = loader.load(jpegs[0], 0, nullptr);
    int n = 0;
    long faults = 0;
    rusage usage;
    for (auto _ : state) {
        const std::string& file = jpegs[++n % 2];
        if (prefetched) {
            state.PauseTiming();
            loader.prefetch(file, 0);
            while (!loader.finished())
                loader.collect();
            state.ResumeTiming();
        }
        getrusage(RUSAGE_SELF, &usage);
        faults -= usage.ru_minflt;
        SDL_Surface* next = loader.load(file, 0, nullptr);
        transition(plugins, choice, current, next);
        getrusage(RUSAGE_SELF, &usage);
        faults += usage.ru_minflt;
        SDL_FreeSurface(current);
        current = next;
    }
    SDL_FreeSurface(current);
    // Pages the show touches first after a fork are copied then, on the change's time.
    state.counters["page_faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RightToFirstFrame)->Args({0, 2})->Args({1, 2})->Args({1, 0})->Unit(benchmark::kMillisecond)->UseRealTime();

// A change's decode through the decoder child (the child, its limits and filter, the result's
// way back, the decode) against IMG_Load of the same file, which pays the decoding alone.
void BM_ThroughTheChild(benchmark::State& state, const std::string* file)
{
    PictureLoader loader(SDL_GetVideoSurface()->format);
    for (auto _ : state)
        SDL_FreeSurface(loader.load(*file, 0, nullptr));
}
BENCHMARK_CAPTURE(BM_ThroughTheChild, 640x480, &smallJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ThroughTheChild, 12mp, &jpegs[0])->Unit(benchmark::kMillisecond)->UseRealTime();

// The same decode and scale in the show's own process: what the child adds is the difference.
void BM_InProcess(benchmark::State& state, const std::string* file)
{
    for (auto _ : state)
        SDL_FreeSurface(loadShownPicture(*file, 0, SDL_GetVideoSurface()->format));
}
BENCHMARK_CAPTURE(BM_InProcess, 640x480, &smallJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_InProcess, 12mp, &jpegs[0])->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ImgLoad(benchmark::State& state, const std::string* file)
{
    for (auto _ : state)
        SDL_FreeSurface(IMG_Load(file->c_str()));
}
BENCHMARK_CAPTURE(BM_ImgLoad, 640x480, &smallJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ImgLoad, 12mp, &jpegs[0])->Unit(benchmark::kMillisecond)->UseRealTime();

long long vmHwmKiB()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return atoll(line.c_str() + 6);
    return -1;
}

// Peak resident memory of a fresh process that loads one 12 MP picture in-process, then of
// one that loads it through the decoder child (its own peak, and the child's).
void peakMemory()
{
    for (int childMode = 0; childMode < 2; ++childMode) {
        const pid_t pid = fork();
        if (pid == 0) {
            const long long before = vmHwmKiB();
            long long childKiB = 0;
            if (childMode) {
                PictureLoader loader(SDL_GetVideoSurface()->format);
                SDL_FreeSurface(loader.load(jpegs[0], 0, nullptr));
                rusage r;
                getrusage(RUSAGE_CHILDREN, &r);
                childKiB = r.ru_maxrss;
            } else {
                SDL_FreeSurface(loadShownPicture(jpegs[0], 0, SDL_GetVideoSurface()->format));
            }
            printf("peak %s: before %lld KiB, process %lld KiB, decoder child %lld KiB\n",
                   childMode ? "decoder child" : "in-process", before, vmHwmKiB(), childKiB);
            fflush(stdout);
            _exit(0);
        }
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    startDecoderProcess();
    if (!setUpBenchScreen())
        return 1;
    jpegs[0] = benchFolder() + "/12mp_a.jpg";
    jpegs[1] = benchFolder() + "/12mp_b.jpg";
    smallJpeg = benchFolder() + "/640x480.jpg";
    if (benchFolder().empty() || !makeJpeg(jpegs[0], "4000x3000", "plasma:")
        || !makeJpeg(jpegs[1], "4000x3000", "gradient:red-blue") || !makeJpeg(smallJpeg, "640x480", "plasma:")) {
        fprintf(stderr, "benchmark fixtures could not be made in %s\n", benchFolder().c_str());
        return 1;
    }
    if (argc > 1 && strcmp(argv[1], "--peak") == 0) {
        peakMemory();
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
