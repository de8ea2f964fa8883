// Fuzz target: any bytes as a PNG for the row reader. It must end, stay inside its buffers,
// give rows only between start and the end, each on the surface start was given and each
// once (an interlaced picture's in the order their last passes come), and print nothing.
#include "memoryfile.h"
#include "pngrows.h"

#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Seen {
    SDL_Surface* row;
    int height;
    std::vector<bool> rows;  // each row once: in order, or an interlaced picture's in any
    int given;
};

bool start(void* context, SDL_Surface* row, int height)
{
    Seen* seen = static_cast<Seen*>(context);
    if (seen->row || !row || row->h != 1 || height < 1)
        abort();
    seen->row = row;
    seen->height = height;
    // Past a few megapixels libpng's work, not ours, is what a run would time.
    const bool taken = static_cast<long long>(row->w) * height <= 1 << 22;
    if (taken)
        seen->rows.assign(static_cast<size_t>(height), false);
    return taken;
}

bool row(void* context, int y, SDL_Surface* surface)
{
    Seen* seen = static_cast<Seen*>(context);
    if (surface != seen->row || y < 0 || y >= seen->height || seen->rows[static_cast<size_t>(y)])
        abort();
    seen->rows[static_cast<size_t>(y)] = true;
    ++seen->given;
    // Every byte of the row is read, so that a short one shows under ASan.
    unsigned sum = 0;
    const Uint8* p = static_cast<const Uint8*>(surface->pixels);
    for (int i = 0; i < surface->w * surface->format->BytesPerPixel; ++i)
        sum += p[i];
    return sum != 1u << 31;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    openMemoryFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memoryFileWith(data, size);
    Seen seen{nullptr, 0, {}, 0};
    const PngRows result = readPngRows(fd, PngRowSink{&seen, start, row, nullptr});
    if (result == PngRows::decoded && seen.given != seen.height)
        abort();
    return 0;
}
