// Fuzz target: any bytes as a picture file for the camera-orientation reader, and as a bare
// TIFF structure. Both must end, stay inside their buffers and answer a value from 1 to 8.
#include "exiforientation.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int fd = -1;

}  // namespace

// The reader takes a descriptor: a file in memory, rewritten for every input.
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
    const int inFile = exifOrientation(fd);
    const int inTiff = tiffOrientation(data, size);
    if (inFile < 1 || inFile > 8 || inTiff < 1 || inTiff > 8 || exifOrientation(fd) != inFile)
        abort();
    return 0;
}
