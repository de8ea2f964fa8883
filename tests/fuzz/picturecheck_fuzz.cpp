// Fuzz target: any bytes as a picture file for the checks made before decoding. They must
// end, stay inside their buffers, and answer the same for the same bytes.
#include "picturecheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int fd = -1;
std::string path;

}  // namespace

// The checks read a file by name: one in memory, rewritten for every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fd = memfd_create("picture", 0);
    if (fd < 0) {
        perror("memfd_create");
        abort();
    }
    path = "/proc/self/fd/" + std::to_string(fd);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        abort();
    const bool first = pngComplete(path);
    if (pngComplete(path) != first)
        abort();
    return 0;
}
