// Pre-decode checks: SDL_image's PNG reader ignores short reads, so a PNG cut short hands
// libpng stale bytes and it can loop on them for ever.
#include "picturecheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// Other files are told by the same magic that SDL_image uses, and pass.
bool pngComplete(const std::string& file)
{
    FILE* in = fopen(file.c_str(), "rb");
    unsigned char head[8];
    bool complete = true;
    if (in && fread(head, 1, 8, in) >= 4 && memcmp(head, "\x89PNG", 4) == 0) {
        struct stat status;
        const long long size = fstat(fileno(in), &status) == 0 ? status.st_size : 0;
        long long at = 8;
        bool ended = false;
        complete = false;
        while (!ended && fseeko(in, at, SEEK_SET) == 0 && fread(head, 1, 8, in) == 8) {
            const uint32_t length = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16
                                    | uint32_t(head[2]) << 8 | head[3];
            at += 12 + static_cast<long long>(length);
            complete = length <= 0x7FFFFFFFu && at <= size;
            ended = !complete || memcmp(head + 4, "IEND", 4) == 0;
        }
        complete = complete && ended;
    }
    if (in)
        fclose(in);
    return complete;
}
