// Fuzz target: any bytes as a picture file for the camera-orientation reader, and as a bare
// TIFF structure. Both must end, stay inside their buffers and answer a value from 1 to 8.
#include "memoryfile.h"
#include "pictureheader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    openMemoryFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memoryFileWith(data, size);
    const int inFile = exifOrientation(fd);
    const int inTiff = tiffOrientation(data, size);
    if (inFile < 1 || inFile > 8 || inTiff < 1 || inTiff > 8 || exifOrientation(fd) != inFile)
        abort();
    return 0;
}
