// The file's bytes through pread, and past its end the end-of-image marker jpegrows feeds.
#include "jpegbytes.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const uint8_t kEndOfImage[2] = {0xFF, 0xD9};

}  // namespace

JpegBytes::JpegBytes(int fd, long long at, long long end, size_t bufferSize)
    : fd(fd), base(at), end(end), buffer(bufferSize < 64 ? 64 : bufferSize)  // 64: the end markers' room
{
}

int JpegBytes::refill()
{
    base += static_cast<long long>(len);
    pos = 0;
    len = 0;
    if (base < end) {
        const ssize_t got = pread(fd, buffer.data(), buffer.size(), base);
        if (got > 0)
            len = static_cast<size_t>(got) < buffer.size() ? static_cast<size_t>(got) : buffer.size();
        else
            end = base;  // as libjpeg's source: nothing more from here on
    }
    if (len == 0) {
        // Past the end: the marker pair over and over, in step with the end wherever we are.
        size_t phase = static_cast<size_t>((base - end) & 1);
        len = 64;
        for (size_t i = 0; i < len; ++i, ++phase)
            buffer[i] = kEndOfImage[phase & 1];
    }
    return buffer[pos++];
}

void JpegBytes::skip(long long count)
{
    if (count <= 0)
        return;
    const long long left = static_cast<long long>(len - pos);
    if (count <= left) {
        pos += static_cast<size_t>(count);
        return;
    }
    base = position() + count;
    pos = 0;
    len = 0;
}

int JpegBytes::skipToMarker()
{
    for (;;) {
        const void* ff = pos < len ? memchr(&buffer[pos], 0xFF, len - pos) : nullptr;
        if (!ff) {
            pos = len;
            next();  // refills; the byte it gives is looked at again below
            --pos;
            continue;
        }
        pos = static_cast<size_t>(static_cast<const uint8_t*>(ff) - buffer.data()) + 1;
        int c;
        do
            c = next();
        while (c == 0xFF);
        if (c != 0)
            return c;
    }
}

long long jpegFileSize(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : (1LL << 62);
}
