// Set-up shared by the benchmarks that run the program's own code: the screen, the font
// library, and generated pictures in a folder of the run's own.
#ifndef DOVA_BENCHSETUP_H
#define DOVA_BENCHSETUP_H

#include "../tests/support/runprogram.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The dummy drivers, the build folder as working folder (fonts, plug-ins), a 320x240x16
// screen and SDL_ttf. False, with SDL's error on standard error, when any of them fails.
inline bool setUpBenchScreen()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(DOVA_BUILD_DIR) != 0 || SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) < 0
        || !SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE) || TTF_Init() == -1) {
        fprintf(stderr, "benchmark set-up failed: %s\n", SDL_GetError());
        return false;
    }
    return true;
}

namespace benchsetup {

inline std::string& folder()
{
    static std::string path;
    return path;
}

inline int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return remove(path);
}

inline void removeFolder()
{
    nftw(folder().c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace benchsetup

// A folder of this run's own for its fixtures, made under TMPDIR (else /tmp) at the first
// call and removed with everything in it at exit, so that runs at once never share a file.
// Empty when it cannot be made.
inline const std::string& benchFolder()
{
    std::string& path = benchsetup::folder();
    if (path.empty()) {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dova-bench-XXXXXX";
        if (mkdtemp(&pattern[0])) {
            path = pattern;
            atexit(benchsetup::removeFolder);
        }
    }
    return path;
}

// A picture drawn by ImageMagick's convert with arguments (path appended as the output),
// unless one is already at path. The same bytes on every run, as bench/draw_pictures.sh
// draws them: random patterns from a fixed seed on one thread, PNGs without date chunks.
inline bool makePicture(const std::string& path, std::vector<std::string> arguments)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return true;
    arguments.insert(arguments.begin(), {"convert", "-seed", "1"});
    arguments.insert(arguments.end(), {"-define", "png:exclude-chunks=date,time", path});
    return runProgram(arguments, nullptr, ProgramErrors::shown, {"MAGICK_THREAD_LIMIT=1"}) == 0;
}

// A JPEG of size (WxH) drawn by ImageMagick's pattern at path, unless one is already there.
inline bool makeJpeg(const std::string& path, const char* size, const char* pattern)
{
    return makePicture(path, {"-size", size, pattern, "-quality", "90"});
}

#endif
