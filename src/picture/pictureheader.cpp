// Header readers for the formats the slideshow scans for: bounded reads, every offset checked
// against the bytes read before it is followed.
#include "pictureheader.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const size_t kHeadBytes = 512;     // every fixed header read here lies within this
const int kMaxJpegSegments = 256;  // a frame header comes after a handful of segments
// Segments and chunks looked at for the orientation before the pixels start: a camera's
// come within a few.
const int kMaxTagHeaders = 64;
const uint32_t kOrientationTag = 0x0112;
const uint32_t kShort = 3;
const size_t kIfdEntryBytes = 12;
// An APP1 segment holds at most this; an eXIf chunk is read no further.
const size_t kMaxPayload = 65533;

struct Head {
    unsigned char bytes[kHeadBytes];
    size_t size;
    bool starts(const char* magic, size_t n) const { return size >= n && memcmp(bytes, magic, n) == 0; }
    long long le16(size_t at) const { return at + 2 <= size ? bytes[at] | bytes[at + 1] << 8 : 0; }
    long long be16(size_t at) const { return at + 2 <= size ? bytes[at] << 8 | bytes[at + 1] : 0; }
    long long be32(size_t at) const { return at + 4 <= size ? (be16(at) << 16) | be16(at + 2) : 0; }
    long long le32(size_t at) const
    {
        return at + 4 <= size ? static_cast<int32_t>(uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16) : 0;
    }
};

long long magnitude(long long v)
{
    return v < 0 ? -v : v;
}

// A TIFF structure's numbers in its byte order, unchecked: tiffOrientation keeps every read
// inside the data.
struct Tiff {
    const unsigned char* data;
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

// Where the Exif payload lies, when a walk found one.
struct ExifPlace {
    off_t at = -1;
    size_t length = 0;
};

int placeOrientation(int fd, const ExifPlace& exif)
{
    return exif.at >= 0 ? payloadOrientation(fd, exif.at, exif.length) : exifUpright;
}

bool isFrameHeader(int marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// The segments from SOI on: the size from the first frame header (SOF0..SOF15, not DHT, JPG
// or DAC), which needs the header's 9 bytes readable; the orientation from the first APP1
// that starts "Exif\0\0" before the first scan. Each search ends on its own bounds.
void walkJpeg(int fd, DeclaredSize* size, ExifPlace* exif)
{
    bool sizeOpen = true, tagOpen = true;
    off_t at = 2;
    for (int n = 0; (sizeOpen || tagOpen) && n < kMaxJpegSegments; ++n) {
        unsigned char seg[10];
        const ssize_t got = pread(fd, seg, 9, at);
        if (got < 4 || seg[0] != 0xFF)
            break;
        sizeOpen = sizeOpen && got == 9;
        tagOpen = tagOpen && n < kMaxTagHeaders;
        const int marker = seg[1];
        const size_t length = size_t(seg[2]) << 8 | seg[3];
        if (marker == 0xFF) {  // fill byte before a marker
            at += 1;
            continue;
        }
        if (sizeOpen && isFrameHeader(marker)) {
            *size = DeclaredSize{seg[7] << 8 | seg[8], seg[5] << 8 | seg[6]};
            sizeOpen = false;
        }
        tagOpen = tagOpen && marker != 0xDA && marker != 0xD9 && length >= 2;
        if (tagOpen && marker == 0xE1 && length >= 8 && pread(fd, seg + 4, 6, at + 4) == 6
            && memcmp(seg + 4, "Exif\0\0", 6) == 0) {
            *exif = ExifPlace{at + 10, length - 8};
            tagOpen = false;
        }
        at += 2 + static_cast<off_t>(length);
    }
}

// The chunks from IHDR on: complete when every one up to IEND lies inside the file, or up to
// the end of the pixel data, the run of IDAT chunks, that the decoders read no further than
// (so a last chunk missing, cut or misspelt does not count); the orientation from the first
// eXIf before the first IDAT, looked for when tagged (the whole eight-byte signature is there).
bool walkPng(int fd, bool tagged, ExifPlace* exif)
{
    struct stat status;
    const long long fileSize = fstat(fd, &status) == 0 ? status.st_size : 0;
    off_t at = 8;
    bool ended = false, complete = false, tagOpen = tagged, pixelsRead = false;
    unsigned char head[8];
    for (int n = 0; !ended && pread(fd, head, 8, at) == 8; ++n) {
        const uint32_t length = be32(head);
        const bool pixels = memcmp(head + 4, "IDAT", 4) == 0, last = memcmp(head + 4, "IEND", 4) == 0;
        if (pixelsRead && !pixels)
            return true;
        tagOpen = tagOpen && n < kMaxTagHeaders && !pixels && !last && length <= 0x7FFFFFFFu;
        if (tagOpen && memcmp(head + 4, "eXIf", 4) == 0) {
            *exif = ExifPlace{at + 8, length};
            tagOpen = false;
        }
        at += 12 + static_cast<off_t>(length);
        complete = length <= 0x7FFFFFFFu && at <= fileSize;
        ended = !complete || last;
        pixelsRead = pixels && complete;
    }
    return complete && (ended || pixelsRead);
}

// Reads the next decimal number of a text header, skipping blanks and "#" comments.
long long textNumber(const Head& head, size_t* at)
{
    while (*at < head.size && (isspace(head.bytes[*at]) || head.bytes[*at] == '#')) {
        if (head.bytes[*at] == '#')
            while (*at < head.size && head.bytes[*at] != '\n')
                ++*at;
        else
            ++*at;
    }
    long long v = 0;
    for (; *at < head.size && isdigit(head.bytes[*at]) && v < 1000000000; ++*at)
        v = v * 10 + (head.bytes[*at] - '0');
    return v;
}

DeclaredSize xpmSize(const Head& head)
{
    const void* quote = memchr(head.bytes, '"', head.size);
    size_t at = quote ? static_cast<size_t>(static_cast<const unsigned char*>(quote) - head.bytes) + 1 : head.size;
    const long long w = textNumber(head, &at);
    return DeclaredSize{w, textNumber(head, &at)};
}

// The size from a fixed header of the other formats; 0 x 0 for none of them.
DeclaredSize otherSize(const Head& head, const std::string& name)
{
    DeclaredSize size{0, 0};
    if (head.starts("GIF8", 4)) {
        size = DeclaredSize{head.le16(6), head.le16(8)};
    } else if (head.starts("BM", 2)) {
        const bool os2 = head.le32(14) == 12;
        size = os2 ? DeclaredSize{head.le16(18), head.le16(20)}
                   : DeclaredSize{magnitude(head.le32(18)), magnitude(head.le32(22))};
    } else if (head.size >= 12 && head.bytes[0] == 0x0A) {  // PCX: inclusive corner positions
        size = DeclaredSize{head.le16(8) - head.le16(4) + 1, head.le16(10) - head.le16(6) + 1};
    } else if (head.size >= 2 && head.bytes[0] == 'P' && head.bytes[1] >= '1' && head.bytes[1] <= '6') {
        size_t at = 2;
        const long long w = textNumber(head, &at);
        size = DeclaredSize{w, textNumber(head, &at)};
    } else if (head.starts("/* XPM */", 9)) {
        size = xpmSize(head);
    } else if (head.starts("gimp xcf ", 9)) {
        size = DeclaredSize{head.be32(14), head.be32(18)};
    } else if (hasTgaName(name)) {
        size = DeclaredSize{head.le16(12), head.le16(14)};
    }
    return size;
}

}  // namespace

PictureHeader readPictureHeader(int fd, const std::string& name)
{
    Head head;
    const ssize_t got = pread(fd, head.bytes, kHeadBytes, 0);
    head.size = got > 0 ? static_cast<size_t>(got) : 0;
    PictureHeader header{{0, 0}, exifUpright, true};
    ExifPlace exif;
    if (head.starts("\xFF\xD8\xFF", 3)) {
        walkJpeg(fd, &header.size, &exif);
    } else if (head.starts("\x89PNG", 4)) {
        header.size = DeclaredSize{head.be32(16), head.be32(20)};
        header.complete = walkPng(fd, head.starts("\x89PNG\r\n\x1a\n", 8), &exif);
    } else {
        header.size = otherSize(head, name);
    }
    header.orientation = placeOrientation(fd, exif);
    if (header.size.width <= 0 || header.size.height <= 0)
        header.size = DeclaredSize{0, 0};
    return header;
}

DeclaredSize declaredSize(int fd, const std::string& name)
{
    return readPictureHeader(fd, name).size;
}

int exifOrientation(int fd)
{
    return readPictureHeader(fd, std::string()).orientation;
}

bool pngComplete(int fd)
{
    return readPictureHeader(fd, std::string()).complete;
}

int tiffOrientation(const unsigned char* data, size_t size)
{
    if (size < 8 || !(memcmp(data, "II", 2) == 0 || memcmp(data, "MM", 2) == 0))
        return exifUpright;
    const Tiff tiff{data, data[0] == 'M'};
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

bool hasTgaName(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext == ".tga";
}
