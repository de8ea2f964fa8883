// Header readers for the formats the slideshow scans for: only the declared width and height.
#include "picturesize.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

const size_t kHeadBytes = 512;   // every header read here lies within this, JPEG's aside
const int kMaxJpegSegments = 256;  // a frame header comes after a handful of segments

// Bytes past size are never filled, so each reader checks its range first and gives 0 beyond it;
// declaredSize turns such a 0 into 0 x 0.
struct Head {
    unsigned char bytes[kHeadBytes];
    size_t size;
    bool starts(const char* magic, size_t n) const { return size >= n && memcmp(bytes, magic, n) == 0; }
    long long le16(size_t at) const { return at + 2 <= size ? bytes[at] | bytes[at + 1] << 8 : 0; }
    long long be16(size_t at) const { return at + 2 <= size ? bytes[at] << 8 | bytes[at + 1] : 0; }
    long long be32(size_t at) const { return at + 4 <= size ? (be16(at) << 16) | be16(at + 2) : 0; }
    long long le32(size_t at) const
    {
        // Joined unsigned, then narrowed to a signed value: bytes 20 FE FF FF give -480. be32
        // stays unsigned, so a huge value there remains positive.
        return at + 4 <= size ? static_cast<int32_t>(uint32_t(le16(at)) | uint32_t(le16(at + 2)) << 16) : 0;
    }
};

long long magnitude(long long v)
{
    return v < 0 ? -v : v;
}

// Walks the segments up to the first frame header (SOF0..SOF15, not DHT, JPG or DAC).
DeclaredSize jpegSize(int fd)
{
    DeclaredSize size{0, 0};
    // The first marker follows the two-byte start-of-image marker.
    off_t at = 2;
    unsigned char seg[9];
    // A read of fewer than nine bytes ends the walk, leaving 0 x 0.
    for (int n = 0; n < kMaxJpegSegments && pread(fd, seg, sizeof seg, at) == sizeof seg; ++n) {
        if (seg[0] != 0xFF)
            break;
        const int marker = seg[1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Marker, length and a precision byte take up seg[0] to seg[4]; height comes before
            // width, so 01 E0 02 80 is 640 x 480.
            size = DeclaredSize{seg[7] << 8 | seg[8], seg[5] << 8 | seg[6]};
            break;
        }
        // A second 0xFF is padding, so one step makes it the next prefix. Otherwise the length
        // counts its own two bytes but not the marker: 16 moves on by 18.
        at += marker == 0xFF ? 1 : 2 + (seg[2] << 8 | seg[3]);
    }
    return size;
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
    // The bound on v keeps the result below 10^10, far from overflow. With no digit here the
    // result is 0 and the position stays put.
    for (; *at < head.size && isdigit(head.bytes[*at]) && v < 1000000000; ++*at)
        v = v * 10 + (head.bytes[*at] - '0');
    return v;
}

DeclaredSize xpmSize(const Head& head)
{
    const void* quote = memchr(head.bytes, '"', head.size);
    // Without a quote the position starts at the end, so both numbers come out 0.
    size_t at = quote ? static_cast<size_t>(static_cast<const unsigned char*>(quote) - head.bytes) + 1 : head.size;
    // Each call leaves at behind the number it read, so width must be taken before height.
    const long long w = textNumber(head, &at);
    return DeclaredSize{w, textNumber(head, &at)};
}

}  // namespace

bool hasTgaName(const std::string& name)
{
    // A shorter name would make size() - 4 wrap round and substr throw.
    if (name.size() < 4)
        return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return ext == ".tga";
}

DeclaredSize declaredSize(int fd, const std::string& name)
{
    Head head;
    const ssize_t got = pread(fd, head.bytes, kHeadBytes, 0);
    // A failed read counts as an empty header, which matches no magic number.
    head.size = got > 0 ? static_cast<size_t>(got) : 0;
    DeclaredSize size{0, 0};
    if (head.starts("\xFF\xD8\xFF", 3)) {
        size = jpegSize(fd);
    } else if (head.starts("\x89PNG", 4)) {
        size = DeclaredSize{head.be32(16), head.be32(20)};
    } else if (head.starts("GIF8", 4)) {
        size = DeclaredSize{head.le16(6), head.le16(8)};
    } else if (head.starts("BM", 2)) {
        // An info header of 12 bytes holds 16-bit sizes; the longer ones hold signed 32-bit sizes,
        // where a negative height marks rows stored top down.
        const bool os2 = head.le32(14) == 12;
        size = os2 ? DeclaredSize{head.le16(18), head.le16(20)}
                   : DeclaredSize{magnitude(head.le32(18)), magnitude(head.le32(22))};
    } else if (head.size >= 12 && head.bytes[0] == 0x0A) {  // PCX: inclusive corner positions
        // Corners 0 and 639 give 640. The 12-byte minimum matters, as missing corners would read
        // as 0 and pass for 1 x 1.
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
    // One unusable side voids both, as with PCX corners in reverse order.
    if (size.width <= 0 || size.height <= 0)
        size = DeclaredSize{0, 0};
    return size;
}
