// Pre-decode checks: SDL_image's PNG reader ignores short reads, so a PNG cut short hands
// libpng stale bytes and it can loop on them for ever.
#include "picturecheck.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegular(const std::string& file)
{
    struct stat status;
    int fd = -1;
    if (stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd;
}

// Other files are told by the same magic that SDL_image uses, and pass.
bool pngComplete(int fd)
{
    unsigned char head[8];
    if (pread(fd, head, 8, 0) < 4 || memcmp(head, "\x89PNG", 4) != 0)
        return true;
    struct stat status;
    const long long size = fstat(fd, &status) == 0 ? status.st_size : 0;
    long long at = 8;
    bool ended = false;
    bool complete = false;
    while (!ended && pread(fd, head, 8, at) == 8) {
        const uint32_t length = uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16
                                | uint32_t(head[2]) << 8 | head[3];
        at += 12 + static_cast<long long>(length);
        complete = length <= 0x7FFFFFFFu && at <= size;
        ended = !complete || memcmp(head + 4, "IEND", 4) == 0;
    }
    return complete && ended;
}
