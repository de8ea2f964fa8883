// Fuzz target: any bytes as a GIF for the row reader. It must end, stay inside its buffers,
// give rows only after start, each row of the frame at most once and, when it says the
// picture decoded, every row exactly once, and print nothing.
#include "gifrows.h"
#include "memoryfile.h"

#include <SDL.h>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Seen {
    bool started = false;
    int width = 0;
    std::vector<bool> rows;
    size_t given = 0;
};

bool start(void* context, const GifFrame& frame)
{
    Seen* seen = static_cast<Seen*>(context);
    if (seen->started || frame.width < 1 || frame.height < 1 || frame.key < -1 || frame.key > 255)
        abort();
    seen->started = true;
    seen->width = frame.width;
    seen->rows.assign(static_cast<size_t>(frame.height), false);
    // Past a few megapixels the decode's length, not its care, is what a run would time.
    return static_cast<long long>(frame.width) * frame.height <= 1 << 22;
}

void row(void* context, int y, const Uint8* indices)
{
    Seen* seen = static_cast<Seen*>(context);
    if (!seen->started || y < 0 || static_cast<size_t>(y) >= seen->rows.size() || seen->rows[static_cast<size_t>(y)])
        abort();
    seen->rows[static_cast<size_t>(y)] = true;
    ++seen->given;
    // Every byte of the row is read, so that a short one shows under ASan.
    unsigned sum = 0;
    for (int x = 0; x < seen->width; ++x)
        sum += indices[x];
    if (sum == 1u << 31)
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
    Seen seen;
    const GifRows result = readGifRows(fd, GifRowSink{&seen, start, row});
    if (result == GifRows::decoded && seen.given != seen.rows.size())
        abort();
    if (result == GifRows::declined && seen.given != 0)
        abort();
    return 0;
}
