// Catalogue speed: the picture scan next to find(1), picture scaling next to IMG_Load alone.
#include "benchsetup.h"
#include "filelist.h"
#include "scaledimage.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// In benchFolder(), named by main before the benchmarks run; they take them by address.
std::string tree;
std::string smallJpeg;
std::string largeJpeg;

// 1,000 folders of 100 files; every tenth a picture, its ending in one of three letter cases.
bool makeTree()
{
    // The loops create d999/f99.txt last, so finding it means a finished tree and nothing is
    // written; a tree cut short lacks it and is written again from d0.
    struct stat st;
    bool ok = stat((tree + "/d999/f99.txt").c_str(), &st) == 0;
    const char* endings[] = {".jpg", ".JPG", ".Jpg"};
    for (int d = 0; !ok && d < 1000; ++d) {
        const std::string folder = tree + "/d" + std::to_string(d);
        // Results go unchecked because tree already exists from the second round on; the stat
        // after the loops catches a real failure.
        mkdir(tree.c_str(), 0755);
        mkdir(folder.c_str(), 0755);
        for (int f = 0; f < 100; ++f) {
            // Folder and file number both shift the ending: d1/f20 gives (1 + 2) % 3 = 0, so .jpg,
            // and d1/f30 gives .JPG. In all, 10,000 of the 100,000 files are pictures.
            const std::string name = folder + "/f" + std::to_string(f)
                                     + (f % 10 == 0 ? endings[(d + f / 10) % 3] : ".txt");
            FILE* out = fopen(name.c_str(), "w");
            if (out)
                fclose(out);
        }
    }
    return ok || stat((tree + "/d999/f99.txt").c_str(), &st) == 0;
}

void BM_ScanTree(benchmark::State& state)
{
    FileList list(pictureExtensions());
    for (auto _ : state) {
        list.resetList();
        list.scanDir(tree);
    }
    state.counters["files"] = list.getNumberOfFiles();
}
BENCHMARK(BM_ScanTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FindTree(benchmark::State& state)
{
    const std::vector<std::string> find{"find", tree, "-type", "f", "-iname", "*.jpg"};
    // find prints one path per line, so newlines count files; -iname matches all three letter
    // cases, which makes 10,000 for the full tree.
    long lines = 0;
    for (auto _ : state) {
        std::string out;
        runProgram(find, &out);
        lines = std::count(out.begin(), out.end(), '\n');
    }
    state.counters["files"] = lines;
}
BENCHMARK(BM_FindTree)->Unit(benchmark::kMillisecond)->UseRealTime();  // find runs in a child

void BM_ImgLoad(benchmark::State& state, const std::string* file)
{
    for (auto _ : state)
        SDL_FreeSurface(IMG_Load(file->c_str()));
}
// Registration runs before main, while smallJpeg is still empty: a captured copy would stay empty,
// the pointer sees the path main assigns.
BENCHMARK_CAPTURE(BM_ImgLoad, 640x480, &smallJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ImgLoad, 4000x3000, &largeJpeg)->Unit(benchmark::kMillisecond);

void BM_LoadAndScale(benchmark::State& state, const std::string* file)
{
    for (auto _ : state) {
        ScaledImage image(*file, 2, SDL_GetVideoSurface()->format);
        // The factor brings the height to 240: 0.5 for 480 rows, 0.08 for 3000. The 240.0 matters,
        // as integer division would give 0 for both.
        image.scale(240.0 / image.picture->h, 0.0);
        benchmark::DoNotOptimize(image.scaledPicture);
    }
}
BENCHMARK_CAPTURE(BM_LoadAndScale, 640x480, &smallJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadAndScale, 4000x3000, &largeJpeg)->Unit(benchmark::kMillisecond);

void BM_ScaleOnly(benchmark::State& state, const std::string* file)
{
    // Built outside the timed loop, so loading is left out and the gap to BM_LoadAndScale is its
    // cost.
    ScaledImage image(*file, 2, SDL_GetVideoSurface()->format);
    for (auto _ : state) {
        image.scale(240.0 / image.picture->h, 0.0);
        benchmark::DoNotOptimize(image.scaledPicture);
    }
}
BENCHMARK_CAPTURE(BM_ScaleOnly, 640x480, &smallJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScaleOnly, 4000x3000, &largeJpeg)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!setUpBenchScreen())
        return 1;
    tree = benchFolder() + "/tree";
    smallJpeg = benchFolder() + "/640x480.jpg";
    largeJpeg = benchFolder() + "/4000x3000.jpg";
    // The empty check must come first: without a folder the paths begin at the root directory, and
    // makeTree would write there.
    if (benchFolder().empty() || !makeTree() || !makeJpeg(smallJpeg, "640x480", "plasma:")
        || !makeJpeg(largeJpeg, "4000x3000", "plasma:")) {
        fprintf(stderr, "benchmark fixtures could not be made in %s\n", benchFolder().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TTF_Quit();
    SDL_Quit();
    return 0;
}
