// A picture file read from its start as SDL_image's readers read their stream.
#ifndef DOVA_STREAMREADER_H
#define DOVA_STREAMREADER_H

#include <SDL.h>
#include <algorithm>
#include <cstring>
#include <unistd.h>

// Sequential reads from the file's start, each all or nothing as stdio's fread of one item:
// a short read still leaves the bytes it got. The end of the file stays the end.
class StreamReader {
public:
    explicit StreamReader(int fd) : fd(fd) {}

    bool read(Uint8* out, size_t n)
    {
        while (n > 0) {
            if (start == end && n >= sizeof buffer)
                return readDirect(out, n);
            if (start == end && !refill())
                return false;
            const size_t k = std::min(n, end - start);
            memcpy(out, buffer + start, k);
            start += k;
            out += k;
            n -= k;
        }
        return true;
    }

private:
    // A read of a buffer or more, straight into out.
    bool readDirect(Uint8* out, size_t n)
    {
        while (n > 0 && !ended) {
            const ssize_t got = pread(fd, out, n, offset);
            ended = got <= 0;
            if (!ended) {
                offset += got;
                out += got;
                n -= static_cast<size_t>(got);
            }
        }
        return n == 0;
    }

    bool refill()
    {
        const ssize_t got = ended ? 0 : pread(fd, buffer, sizeof buffer, offset);
        ended = got <= 0;
        if (ended)
            return false;
        offset += got;
        start = 0;
        end = static_cast<size_t>(got);
        return true;
    }

    int fd;
    off_t offset = 0;
    size_t start = 0;
    size_t end = 0;
    bool ended = false;
    Uint8 buffer[8192];
};

#endif
