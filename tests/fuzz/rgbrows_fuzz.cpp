// Fuzz target: any bytes as a PNM, a BMP and a TGA for their row readers. Each must end, stay
// inside its buffers, give rows only after start, each row once and below the height, every
// row when it says the picture decoded, and print nothing.
#include "bmprows.h"
#include "memoryfile.h"
#include "pnmrows.h"
#include "tgarows.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Seen {
    int width = 0;
    std::vector<bool> rows;
    size_t given = 0;
};

bool start(void* context, int width, int height)
{
    Seen* seen = static_cast<Seen*>(context);
    if (!seen->rows.empty() || width < 1 || height < 1)
        abort();
    seen->width = width;
    seen->rows.assign(static_cast<size_t>(height), false);
    // Past a few megapixels the read's length, not its care, is what a run would time.
    return static_cast<long long>(width) * height <= 1 << 22;
}

void row(void* context, int y, const Uint8* rgb)
{
    Seen* seen = static_cast<Seen*>(context);
    if (y < 0 || static_cast<size_t>(y) >= seen->rows.size() || seen->rows[static_cast<size_t>(y)])
        abort();
    seen->rows[static_cast<size_t>(y)] = true;
    ++seen->given;
    // Every byte of the row is read, so that a short one shows under ASan.
    unsigned sum = 0;
    for (int i = 0; i < 3 * seen->width; ++i)
        sum += rgb[i];
    if (sum == 1u << 31)
        abort();
}

void check(RgbRows (*read)(int, const RgbRowSink&), int fd)
{
    Seen seen;
    const RgbRows result = read(fd, RgbRowSink{&seen, start, nullptr, row});
    if ((result == RgbRows::decoded && seen.given != seen.rows.size()) || (result == RgbRows::declined && seen.given))
        abort();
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
    check(readPnmRows, fd);
    check(readBmpRows, fd);
    check(readTgaRows, fd);
    return 0;
}
