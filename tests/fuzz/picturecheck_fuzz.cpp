// Fuzz target: any bytes as a picture file for the checks made before decoding (the PNG
// completeness check, the declared size that sizes the decoder's limits). They must end, stay
// inside their buffers, answer the same for the same bytes, and declare no negative size.
#include "memoryfile.h"
#include "pictureheader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    openMemoryFile();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memoryFileWith(data, size);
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
