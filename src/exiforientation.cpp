// Exif orientation from a JPEG's APP1 segment or a PNG's eXIf chunk: bounded reads, every
// offset checked against the bytes read before it is followed.
#include "exiforientation.h"

#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

const uint32_t kOrientationTag = 0x0112;
const uint32_t kShort = 3;
const size_t kIfdEntryBytes = 12;
// An APP1 segment holds at most this; an eXIf chunk is read no further.
const size_t kMaxPayload = 65533;
// Segments and chunks looked at before the pixels start: a camera's come within a few.
const int kMaxHeaders = 64;

struct Tiff {
    const unsigned char* data;
    size_t size;
    bool bigEndian;

    uint32_t u16(size_t at) const
    {
        const unsigned char* p = data + at;
        return bigEndian ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
    }
    uint32_t u32(size_t at) const
    {
        return bigEndian ? u16(at) << 16 | u16(at + 2) : u16(at + 2) << 16 | u16(at);
    }
};

int entryOrientation(const Tiff& tiff, size_t entry)
{
    const uint32_t value = tiff.u16(entry + 8);  // a SHORT sits at the start of the value field
    const bool trusted = tiff.u16(entry + 2) == kShort && tiff.u32(entry + 4) == 1 && value >= 1 && value <= 8;
    return trusted ? static_cast<int>(value) : exifUpright;
}

uint32_t be32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The payload of length bytes at offset `at` of fd, cut to kMaxPayload, through tiffOrientation.
int payloadOrientation(int fd, off_t at, size_t length)
{
    std::vector<unsigned char> bytes(length < kMaxPayload ? length : kMaxPayload);
    const ssize_t got = bytes.empty() ? 0 : pread(fd, bytes.data(), bytes.size(), at);
    return got > 0 ? tiffOrientation(bytes.data(), static_cast<size_t>(got)) : exifUpright;
}

// Segments from SOI on, up to the first scan: the first APP1 that starts "Exif\0\0" decides.
int jpegOrientation(int fd)
{
    off_t at = 2;
    unsigned char seg[10];
    for (int n = 0; n < kMaxHeaders && pread(fd, seg, 4, at) == 4 && seg[0] == 0xFF; ++n) {
        const int marker = seg[1];
        const size_t length = size_t(seg[2]) << 8 | seg[3];
        if (marker == 0xFF) {  // fill byte before a marker
            at += 1;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9 || length < 2)
            break;
        if (marker == 0xE1 && length >= 8 && pread(fd, seg + 4, 6, at + 4) == 6 && memcmp(seg + 4, "Exif\0\0", 6) == 0)
            return payloadOrientation(fd, at + 10, length - 8);
        at += 2 + static_cast<off_t>(length);
    }
    return exifUpright;
}

// Chunks from IHDR on, up to the first IDAT: the first eXIf decides.
int pngOrientation(int fd)
{
    off_t at = 8;
    unsigned char head[8];
    for (int n = 0; n < kMaxHeaders && pread(fd, head, 8, at) == 8; ++n) {
        const uint32_t length = be32(head);
        if (memcmp(head + 4, "IDAT", 4) == 0 || memcmp(head + 4, "IEND", 4) == 0 || length > 0x7FFFFFFFu)
            break;
        if (memcmp(head + 4, "eXIf", 4) == 0)
            return payloadOrientation(fd, at + 8, length);
        at += 12 + static_cast<off_t>(length);
    }
    return exifUpright;
}

}  // namespace

int tiffOrientation(const unsigned char* data, size_t size)
{
    if (size < 8 || !(memcmp(data, "II", 2) == 0 || memcmp(data, "MM", 2) == 0))
        return exifUpright;
    const Tiff tiff{data, size, data[0] == 'M'};
    const uint32_t ifd = tiff.u32(4);
    if (tiff.u16(2) != 42 || ifd < 8 || ifd > size - 2)
        return exifUpright;
    const size_t count = tiff.u16(ifd);
    if (count * kIfdEntryBytes > size - 2 - ifd)
        return exifUpright;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + i * kIfdEntryBytes;
        if (tiff.u16(entry) == kOrientationTag)
            return entryOrientation(tiff, entry);
    }
    return exifUpright;
}

int exifOrientation(int fd)
{
    unsigned char magic[8];
    const ssize_t got = pread(fd, magic, 8, 0);
    if (got >= 3 && memcmp(magic, "\xFF\xD8\xFF", 3) == 0)
        return jpegOrientation(fd);
    if (got == 8 && memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0)
        return pngOrientation(fd);
    return exifUpright;
}
