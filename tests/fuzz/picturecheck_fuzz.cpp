// Fuzz target: any bytes as a picture file for the checks made before decoding (the PNG
// completeness check, the declared size that sizes the decoder's limits). They must end, stay
// inside their buffers, answer the same for the same bytes, and declare no negative size.
#include "picturecheck.h"
#include "picturesize.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int fd = -1;

}  // namespace

// The checks read a descriptor: a file in memory, rewritten for every input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fd = memfd_create("picture", 0);
    if (fd < 0) {
        perror("memfd_create");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        abort();
    const bool first = pngComplete(fd);
    if (pngComplete(fd) != first)
        abort();
    // TGA has no magic: the name decides, so both names are tried.
    for (const char* name : {"picture.jpg", "picture.tga"}) {
        const DeclaredSize size = declaredSize(fd, name);
        const bool none = size.width == 0 && size.height == 0;
        if (!none && (size.width <= 0 || size.height <= 0))
            abort();
    }
    return 0;
}
