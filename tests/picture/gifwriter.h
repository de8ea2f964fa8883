// GIF files written byte by byte for the GIF tests, odd ones included: any root code size,
// block size, palette, offset, extensions, clear codes and cuts.
#ifndef DOVA_TEST_GIFWRITER_H
#define DOVA_TEST_GIFWRITER_H

#include <SDL.h>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct GifPicture {
    int screenWidth = 0, screenHeight = 0;  // 0: the frame's size
    int globalEntries = 256;                // a power of two from 2 to 256, or 0: no global table
    int left = 0, top = 0;
    int width = 1, height = 1;
    bool interlaced = false;
    int localEntries = 0;  // 0: no local table
    int root = 8;          // LZW root code size, written as it is
    int key = -1;          // a control extension with this transparent index before the frame
    std::string before;    // more extensions (or anything) before the frame, after the key's
    int blockBytes = 255;
    int clearEvery = 0;       // a clear code after every so many codes; 0: only when the table fills
    bool clearWhenFull = true;  // false: the table stays full and codes go on at 12 bits
    bool leadingClear = true;
    std::vector<int> pixels;  // width x height values in row order, each below 2^root (rand() when empty)
    std::string after;        // what follows the frame's data, the trailer by default
};

namespace gifwriter {

inline std::string le16(int v)
{
    return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)};
}

inline std::string table(int entries, unsigned seed)
{
    std::string t;
    for (int i = 0; i < entries; ++i)
        t += {char(i * 37 + seed), char(i * 91 + seed * 7), char(255 - i * 13)};
    return t;
}

inline int sizeBits(int entries)
{
    int bits = 0;
    while ((2 << bits) < entries)
        ++bits;
    return bits;
}

// Codes packed from the lowest bit up, cut into blocks of blockBytes.
class Packer {
public:
    void put(int code, int bits)
    {
        for (int i = 0; i < bits; ++i, ++used) {
            if (used % 8 == 0)
                bytes += '\0';
            if (code >> i & 1)
                bytes.back() = char(bytes.back() | 1 << (used % 8));
        }
    }
    std::string blocks(int blockBytes) const
    {
        std::string out;
        for (size_t at = 0; at < bytes.size(); at += size_t(blockBytes)) {
            const std::string b = bytes.substr(at, size_t(blockBytes));
            out += char(b.size()) + b;
        }
        return out + '\0';
    }

private:
    std::string bytes;
    size_t used = 0;
};

// The LZW stream of pixels, the way an encoder that keeps pace with the decoder writes it:
// each code as wide as the decoder will read it (its table grows one code behind).
inline std::string lzw(const GifPicture& p, const std::vector<int>& pixels)
{
    const int clear = 1 << p.root, end = clear + 1;
    Packer out;
    std::map<std::pair<int, int>, int> strings;
    int next = 0, bits = 0, known = 0, widen = 0, sinceClear = 0, emitted = 0;
    const auto reset = [&] {
        strings.clear();
        next = known = end + 1, bits = p.root + 1, widen = 2 * clear, sinceClear = 0;
    };
    const auto emit = [&](int code) {
        out.put(code, bits);
        if (++sinceClear >= 2 && known < 4096 && ++known >= widen && widen < 4096) {
            widen *= 2;
            ++bits;
        }
    };
    reset();
    if (p.leadingClear)
        out.put(clear, bits);
    int w = pixels.empty() ? -1 : pixels[0];
    for (size_t i = 1; i <= pixels.size(); ++i) {
        const int k = i < pixels.size() ? pixels[i] : -1;
        const auto found = strings.find({w, k});
        if (k >= 0 && found != strings.end()) {
            w = found->second;
            continue;
        }
        emit(w);
        if (next < 4096 && k >= 0)
            strings[{w, k}] = next++;
        if (k >= 0 && ((next == 4096 && p.clearWhenFull) || (p.clearEvery > 0 && ++emitted % p.clearEvery == 0))) {
            out.put(clear, bits);
            reset();
        }
        w = k;
    }
    out.put(end, bits);
    return out.blocks(p.blockBytes);
}

inline std::vector<int> rowOrder(const GifPicture& p, const std::vector<int>& pixels)
{
    if (!p.interlaced)
        return pixels;
    std::vector<int> out;
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < p.height; y += steps[pass])
            out.insert(out.end(), pixels.begin() + y * p.width, pixels.begin() + (y + 1) * p.width);
    return out;
}

}  // namespace gifwriter

// A GIF control extension setting (flags bit 0) the transparent index.
inline std::string gifControl(int flags, int index)
{
    return std::string("!\xF9\x04", 3) + char(flags) + std::string(2, '\0') + char(index) + '\0';
}

inline std::string gifFile(const GifPicture& p)
{
    using namespace gifwriter;
    std::vector<int> pixels = p.pixels;
    const int values = p.root >= 8 ? 256 : 1 << p.root;
    if (pixels.empty())
        for (int i = 0; i < p.width * p.height; ++i)
            pixels.push_back(rand() % 7 == 0 ? 0 : rand() % values);
    std::string out = "GIF89a" + le16(p.screenWidth ? p.screenWidth : p.width)
                      + le16(p.screenHeight ? p.screenHeight : p.height);
    out += char(p.globalEntries ? 0xF0 | sizeBits(p.globalEntries) : 0x70);
    out += std::string("\x01\x00", 2) + table(p.globalEntries, 3);
    if (p.key >= 0)
        out += gifControl(1, p.key);
    out += p.before + ',' + le16(p.left) + le16(p.top) + le16(p.width) + le16(p.height);
    out += char((p.localEntries ? 0x80 | sizeBits(p.localEntries) : 0) | (p.interlaced ? 0x40 : 0));
    out += table(p.localEntries, 11) + char(p.root) + lzw(p, rowOrder(p, pixels));
    return out + (p.after.empty() ? ";" : p.after);
}

#endif
