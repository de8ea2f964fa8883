// Fuzz target: any bytes as a JPEG decoded reduced by the row reader, which gives a progressive
// picture to the progressive reader: it must end, stay inside its buffers, hand over rows in
// order only after start, and print nothing. The input's size picks the reduction and whether
// only some pixels of each row are asked for, so that every path is taken.
#include "jpegrows.h"
#include "memoryfile.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Seen {
    size_t size;
    int width = 0, height = 0;
    int next = 0;
    std::vector<int> picked;
};

int reduce(void* context, int, int)
{
    return 2 << (static_cast<Seen*>(context)->size % 3);
}

bool start(void* context, int width, int height)
{
    Seen* seen = static_cast<Seen*>(context);
    if (seen->width != 0 || width < 1 || height < 1)
        abort();
    seen->width = width;
    seen->height = height;
    // Past a few thousand pixels a decode's time is the entropy decoding of each MCU again.
    return static_cast<long long>(width) * height <= 1 << 16;
}

JpegPixels pixels(void* context, int y)
{
    Seen* seen = static_cast<Seen*>(context);
    seen->picked.clear();
    for (int x = seen->width - 1 - y % 5; x >= y % 7; x -= 5)
        seen->picked.push_back(x);
    return JpegPixels{y % 7, seen->picked.data(), static_cast<int>(seen->picked.size())};
}

bool row(void* context, int y, const Uint8* rgb)
{
    Seen* seen = static_cast<Seen*>(context);
    if (seen->width == 0 || y != seen->next || y >= seen->height)
        abort();
    ++seen->next;
    unsigned sum = 0;  // every byte of the row read, so that a short one shows under ASan
    for (int i = 0; i < seen->width * 3; ++i)
        sum += rgb[i];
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
    Seen seen;
    seen.size = size;
    const bool picking = size % 2 == 1;
    const JpegRowSink sink{&seen, reduce, start, picking ? pixels : nullptr, row};
    const JpegRows result = readJpegRows(fd, sink);
    if (result == JpegRows::decoded && seen.next != seen.height)
        abort();
    return 0;
}
