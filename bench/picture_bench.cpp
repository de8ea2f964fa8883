// A change's picture path (decode through scale, as the slideshow loads a picture) next to
// IMG_Load of the same file, with the ratios of one run printed at the end.
// Usage: build/bench/picture_bench --benchmark_repetitions=5
#include "pictureheader.h"
#include "scaledimage.h"
#include "shownpicture.h"
#include "benchsetup.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

struct Picture {
    const char* label;
    const char* name;               // in benchFolder()
    std::vector<std::string> make;  // ImageMagick arguments that draw it
};

const Picture pictures[] = {
    {"jpeg4000x3000", "4000x3000.jpg", {"-size", "4000x3000", "plasma:", "-quality", "90"}},
    {"jpeg640x480", "640x480.jpg", {"-size", "640x480", "plasma:", "-quality", "90"}},
    {"png4000x3000", "4000x3000.png", {"-size", "4000x3000", "plasma:", "-depth", "8"}},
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
        SDL_FreeSurface(loadShownPicturePlain(file, 2, SDL_GetVideoSurface()->format));
}

// Convert and scale alone: the shown picture of a surface decoded once, outside the loop.
void BM_ConvertAndScale(benchmark::State& state, const std::string& file)
{
    SDL_Surface* decoded = IMG_Load(file.c_str());
    for (auto _ : state)
        SDL_FreeSurface(shownFromDecoded(decoded, 2, exifUpright, SDL_GetVideoSurface()->format));
    SDL_FreeSurface(decoded);
}

// A copy of picture at path with the camera's orientation tag: an Exif APP1 segment after a
// JPEG's start marker, an eXIf chunk after a PNG's header chunk.
bool writeTagged(const std::string& picture, const std::string& path, int tag)
{
    std::ifstream in(picture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool jpeg = bytes.compare(0, 2, "\xFF\xD8") == 0;
    const std::string tiff = std::string("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 19)
                             + char(tag) + std::string(6, '\0');
    const size_t n = jpeg ? tiff.size() + 8 : tiff.size();
    const std::string length = jpeg ? std::string{char(n >> 8), char(n)} : std::string{0, 0, char(n >> 8), char(n)};
    const std::string chunk = "eXIf" + tiff;
    const uLong sum = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), uInt(chunk.size()));
    const std::string check{char(sum >> 24), char(sum >> 16), char(sum >> 8), char(sum)};
    const std::string insert = jpeg ? "\xFF\xE1" + length + std::string("Exif\0\0", 6) + tiff : length + chunk + check;
    const size_t at = jpeg ? 2 : 33;
    // Written aside and renamed, so that a count running on the same file never reads it half made.
    const std::string part = path + ".part";
    std::ofstream out(part, std::ios::binary);
    out << bytes.substr(0, at) << insert << bytes.substr(at);
    out.close();
    rename(part.c_str(), path.c_str());
    const int fd = open(path.c_str(), O_RDONLY);
    const bool read = fd >= 0 && exifOrientation(fd) == tag;
    if (fd >= 0)
        close(fd);
    return bytes.size() > at && read;
}

// The shown picture in one orientation setting, for the costs of the camera's tag and the turn.
void BM_ShownAs(benchmark::State& state, const std::string& file, int orientation)
{
    for (auto _ : state)
        SDL_FreeSurface(loadShownPicture(file, orientation, SDL_GetVideoSurface()->format));
}

struct TagCase {
    const char* label;  // the picture's label, then what is measured
    int tag;            // 0: the picture as made, without a tag
    int orientation;
};

// Against each picture's untagged, unturned shown picture: turned by the setting, upright by
// a tag that mirrors (2), half-turns (3) or turns it (6, 8), and tag 6 turned back by "vertical".
const TagCase tagCases[] = {
    {"jpeg4000x3000", 0, 0}, {"jpeg4000x3000", 0, 1}, {"jpeg4000x3000", 2, 0}, {"jpeg4000x3000", 3, 0},
    {"jpeg4000x3000", 6, 0}, {"jpeg4000x3000", 8, 0}, {"jpeg4000x3000", 6, 1},
    {"png4000x3000", 0, 0},  {"png4000x3000", 0, 1},  {"png4000x3000", 6, 0},
};

std::string tagCaseName(const TagCase& c)
{
    return std::string("BM_ShownAs/") + c.label + "/tag" + std::to_string(c.tag) + "/o" + std::to_string(c.orientation);
}

// The console report, keeping each benchmark's time for the ratios: the median when run
// with --benchmark_repetitions (advised on a busy machine), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration && run.repetitions <= 1)) {
                times[run.run_name.str()] = run.GetAdjustedRealTime();
                cpuTimes[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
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
        // Processor time as well: these ratios sit near 1, within a shared machine's noise.
        printf("\nratios to the same picture untagged and unturned (tag0/o0), this run: real, processor\n");
        for (const TagCase& c : tagCases) {
            const std::string base = tagCaseName(TagCase{c.label, 0, 0}), name = tagCaseName(c);
            if (times.count(base) && times.count(name) && name != base)
                printf("  %-28s %.3fx  %.3fx\n", name.c_str() + 11, times.at(name) / times.at(base),
                       cpuTimes.at(name) / cpuTimes.at(base));
        }
    }

private:
    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes;
};

// The tag cases, with their tagged copies of the pictures made; false when one cannot be.
bool registerTagCases()
{
    for (const TagCase& c : tagCases) {
        const Picture& p = std::string(c.label) == pictures[0].label ? pictures[0] : pictures[2];
        const std::string path = benchFolder() + "/" + p.name;
        const size_t dot = path.rfind('.');
        const std::string file = c.tag ? path.substr(0, dot) + "_tag" + std::to_string(c.tag) + path.substr(dot) : path;
        if (c.tag && !writeTagged(path, file, c.tag)) {
            fprintf(stderr, "tagged benchmark picture %s could not be made\n", file.c_str());
            return false;
        }
        benchmark::RegisterBenchmark(tagCaseName(c).c_str(), BM_ShownAs, file, c.orientation)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}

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
    if (!registerTagCases())
        return 1;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
