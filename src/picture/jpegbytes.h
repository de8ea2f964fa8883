// A JPEG file's bytes as jpegrows feeds them to libjpeg: the file, then end-of-image markers
// for ever, so that the progressive reader sees a cut file exactly as libjpeg does.
#ifndef DOVA_JPEGBYTES_H
#define DOVA_JPEGBYTES_H

#include <cstddef>
#include <cstdint>
#include <vector>

class JpegBytes {
public:
    // Reads fd with pread from byte `at` on; the file is taken to end at `end` (its size when
    // the reader was made) or where pread first gives nothing, whichever comes first. Past it
    // come the bytes FF D9 again and again, counted from the end.
    JpegBytes(int fd, long long at, long long end, size_t bufferSize);

    int next() { return pos < len ? buffer[pos++] : refill(); }

    // The bytes in hand past the next, for a reader that takes several at once.
    const uint8_t* data() const { return buffer.data() + pos; }
    size_t available() const { return len - pos; }
    void consume(size_t n) { pos += n; }

    // Where the next byte comes from, counted in the file and past it.
    long long position() const { return base + static_cast<long long>(pos); }

    void skip(long long count);

    // Skips to just past the next marker (FF, any FFs, a byte other than 0), as libjpeg's
    // next_marker does, and returns that byte.
    int skipToMarker();

private:
    int refill();

    int fd;
    long long base;  // position of buffer[0]
    long long end;
    std::vector<uint8_t> buffer;
    size_t pos = 0;
    size_t len = 0;
};

// The size of the open file fd, or a size past any file's when it cannot be told.
long long jpegFileSize(int fd);

#endif
