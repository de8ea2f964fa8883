// A GIF's first frame decoded as SDL_image's reader decodes it, one row at a time. That reader
// is what the slideshow shows a GIF by, so its ways are kept where they make the picture: a
// data block it cannot read counts 255 bytes and gives what its bit buffer held before, a
// control extension takes four bytes of a buffer it shares with the other extensions, codes
// past the string table read stale entries (zero in a fresh process, as every decoder child
// is), an interlaced picture of two to four rows stops after its first pass. Where that reader
// loops for ever, or reads or writes outside its tables, the picture fails here at once.
#include "gifrows.h"

#include "streamreader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

const int kMaxCodeBits = 12;
const int kTableSize = 1 << kMaxCodeBits;
const int kStackSize = 2 * kTableSize;  // SDL_image's string stack: a longer string overruns it
const int kCodeBufferBytes = 280;       // its bit buffer: a code read past it reads outside
const int kWidestSurface = 16383;       // SDL makes no wider surface
// Clear codes read in a row, at the start, from the stale bytes a failed block leaves: those
// bytes repeat with a period of at most 13 x 2040 codes, so past this many the reader's loop
// never ends.
const unsigned kStaleClears = 65536;

// What the decoding loop keeps in registers: SDL_image's bit position and end, code width,
// next free code, width at which codes widen, last string's first pixel and last code, and
// the column of the next pixel.
struct Lzw {
    int curbit, lastbit, codeBits, maxCode, maxCodeSize, firstcode, oldcode, x;
};

class GifDecoder {
public:
    GifDecoder(int fd, const GifRowSink& sink) : in(fd), sink(sink) {}
    GifRows decode();

private:
    int dataBlock(Uint8* into);
    bool skipBlocks();
    bool extension(int label);
    bool colourTable(int entries, SDL_Color* colours);
    GifRows image(const Uint8* descriptor, const SDL_Color* colours);
    void startCodes(int rootBits);
    void clearTable();
    bool fetchBlock();
    int code();
    bool firstPixels();
    bool restart();
    void decodePixels();
    inline int readCode(Lzw* h) const;
    bool fastStrings(Lzw* h);
    inline void addEntry(Lzw* h);
    bool pushString(int c, int* pushed);
    bool put(const Uint8* top, int n);
    bool putOne(int value);
    bool nextRow();
    void finishRows();

    StreamReader in;
    GifRowSink sink;
    GifFrame frame{0, 0, {}, -1};
    bool broken = false;  // the reader would loop for ever or leave its tables here
    bool zeroBlock = false;
    bool stale = false;  // a data block could not be read
    Uint8 extensionBytes[256] = {};

    // SDL_image's GetCode: a block and the last two bytes of the one before.
    Uint8 bits[kCodeBufferBytes + 4] = {};
    int lastByte = 0;
    bool done = false;

    // Its LWZReadByte.
    Lzw lzw{0, 0, 0, 0, 0, 0, 0, 0};
    int rootBits = 0, clearCode = 0, endCode = 0;
    Uint16 prefix[kTableSize] = {};
    Uint8 suffix[kTableSize] = {};  // only ever a pixel: kept as the byte it is stored as
    // Each code's string length where its chain of prefixes runs down to a literal through
    // codes made before it; 0 for the others, whose strings go through the stack.
    Uint16 length[kTableSize] = {};
    Uint8 stack[kStackSize];

    // Its ReadImage: where the next pixel goes.
    std::vector<Uint8> row;
    std::vector<bool> given;
    int y = 0, pass = 0;
    bool interlaced = false, full = false;
};

int GifDecoder::dataBlock(Uint8* into)
{
    Uint8 count;
    if (!in.read(&count, 1))
        return -1;
    zeroBlock = count == 0;
    if (count != 0 && !in.read(into, count))
        return -1;
    return count;
}

// To the block of length 0; false at the end of the file, where SDL_image's loop never ends.
bool GifDecoder::skipBlocks()
{
    int got;
    while ((got = dataBlock(extensionBytes)) > 0) {
    }
    return got == 0;
}

bool GifDecoder::extension(int label)
{
    if (label == 0xF9) {
        dataBlock(extensionBytes);  // however much it read, the first four bytes are taken
        if (extensionBytes[0] & 1)
            frame.key = extensionBytes[3];
    } else if (label != 0x01 && label != 0xFE && label != 0xFF) {
        snprintf(reinterpret_cast<char*>(extensionBytes), sizeof extensionBytes, "UNKNOWN (0x%02x)", label);
    }
    return skipBlocks();
}

bool GifDecoder::colourTable(int entries, SDL_Color* colours)
{
    for (int i = 0; i < entries; ++i) {
        Uint8 rgb[3];
        if (!in.read(rgb, 3))
            return false;
        colours[i] = SDL_Color{rgb[0], rgb[1], rgb[2], 0};
    }
    return true;
}

GifRows GifDecoder::decode()
{
    Uint8 head[13];
    if (!in.read(head, 6) || memcmp(head, "GIF", 3) != 0
        || (memcmp(head + 3, "87a", 3) != 0 && memcmp(head + 3, "89a", 3) != 0))
        return GifRows::declined;
    SDL_Color global[256] = {};
    if (!in.read(head + 6, 7) || ((head[10] & 0x80) && !colourTable(2 << (head[10] & 7), global)))
        return GifRows::failed;
    for (;;) {
        Uint8 c;
        if (!in.read(&c, 1) || c == ';')
            return GifRows::failed;
        if (c == '!') {
            if (!in.read(&c, 1) || !extension(c))
                return GifRows::failed;
        } else if (c == ',') {
            Uint8 d[9];
            SDL_Color local[256] = {};
            if (!in.read(d, 9) || ((d[8] & 0x80) && !colourTable(1 << ((d[8] & 7) + 1), local)))
                return GifRows::failed;
            return image(d, (d[8] & 0x80) ? local : global);
        }
    }
}

// The first frame: SDL_image ignores every later one, and so its loader's result is this one's.
GifRows GifDecoder::image(const Uint8* d, const SDL_Color* colours)
{
    Uint8 root;
    if (!in.read(&root, 1) || root > kMaxCodeBits)
        return GifRows::failed;
    frame.width = d[4] | d[5] << 8;
    frame.height = d[6] | d[7] << 8;
    // SDL_image writes into a surface SDL could not make, or one without pixels.
    if (frame.width == 0 || frame.height == 0 || frame.width > kWidestSurface)
        return GifRows::failed;
    std::copy(colours, colours + 256, frame.colours);
    if (!sink.start(sink.context, frame))
        return GifRows::declined;
    interlaced = (d[8] & 0x40) != 0;
    row.assign(static_cast<size_t>(frame.width), 0);
    given.assign(static_cast<size_t>(frame.height), false);
    startCodes(root);
    decodePixels();
    if (broken)
        return GifRows::failed;
    finishRows();
    return GifRows::decoded;
}

void GifDecoder::startCodes(int root)
{
    rootBits = root;
    clearCode = 1 << root;
    endCode = clearCode + 1;
    lzw = Lzw{0, 0, root + 1, clearCode + 2, 2 * clearCode, 0, 0, 0};
    for (int i = 0; i < std::min(clearCode, kTableSize); ++i) {
        suffix[i] = Uint8(i);
        length[i] = 1;
    }
}

// Entries past the next free one were never set since the last clear: zero, as SDL_image
// leaves them.
void GifDecoder::clearTable()
{
    for (int i = clearCode; i < std::min(lzw.maxCode, kTableSize); ++i) {
        prefix[i] = 0;
        suffix[i] = 0;
        length[i] = 0;
    }
    lzw.codeBits = rootBits + 1;
    lzw.maxCodeSize = 2 * clearCode;
    lzw.maxCode = clearCode + 2;
}

// The next block behind the last two bytes of the one before; false after the block of length 0.
bool GifDecoder::fetchBlock()
{
    if (done)
        return false;
    if (lastByte >= 2) {  // before the first block SDL_image copies bytes from outside; they are skipped
        bits[0] = bits[lastByte - 2];
        bits[1] = bits[lastByte - 1];
    }
    const int got = dataBlock(bits + 2);
    stale = stale || got < 0;
    const int count = Uint8(got);  // SDL_image keeps the count in a byte: a failed read counts 255
    done = count == 0;
    lastByte = 2 + count;
    lzw.curbit = lzw.curbit - lzw.lastbit + 16;
    lzw.lastbit = 8 * (2 + count);
    return true;
}

// The next code at h's place, whose bits lie inside the buffer.
inline int GifDecoder::readCode(Lzw* h) const
{
    const Uint8* p = bits + (h->curbit >> 3);
    const Uint32 word = Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16;
    const int shift = h->curbit & 7;
    h->curbit += h->codeBits;
    return static_cast<int>(word >> shift) & ((1 << h->codeBits) - 1);
}

// SDL_image's GetCode: -1 after the last block, or where it would read outside its buffer.
int GifDecoder::code()
{
    if (lzw.curbit + lzw.codeBits >= lzw.lastbit && !fetchBlock())
        return -1;
    if (lzw.curbit + lzw.codeBits > 8 * kCodeBufferBytes) {
        broken = true;
        return -1;
    }
    return readCode(&lzw);
}

// The table's next entry: the last code's string and the first pixel of this one.
inline void GifDecoder::addEntry(Lzw* h)
{
    if (h->maxCode >= kTableSize)
        return;
    const int old = h->oldcode;
    prefix[h->maxCode] = Uint16(old);
    suffix[h->maxCode] = Uint8(h->firstcode);
    length[h->maxCode] = old < clearCode ? 2 : old < h->maxCode && length[old] > 0 ? Uint16(length[old] + 1) : 0;
    ++h->maxCode;
    if (h->maxCode >= h->maxCodeSize && h->maxCodeSize < kTableSize) {
        h->maxCodeSize *= 2;
        ++h->codeBits;
    }
}

// Pushes code c's string, last pixel first, as SDL_image does; false where that reader would
// read outside its table or overrun its stack (a string that loops).
bool GifDecoder::pushString(int c, int* pushed)
{
    const int incode = c;
    int sp = 0;
    if (c >= lzw.maxCode) {
        stack[sp++] = Uint8(lzw.firstcode);
        c = lzw.oldcode;
    }
    while (c >= clearCode) {
        if (c >= kTableSize || sp >= kStackSize - 1) {
            broken = true;
            return false;
        }
        stack[sp++] = suffix[c];
        c = prefix[c];
    }
    lzw.firstcode = suffix[c];
    stack[sp++] = Uint8(lzw.firstcode);
    addEntry(&lzw);
    lzw.oldcode = incode;
    *pushed = sp;
    return true;
}

// The first code after the start, clear codes skipped as SDL_image skips them.
bool GifDecoder::firstPixels()
{
    unsigned staleClears = 0;
    do {
        lzw.firstcode = lzw.oldcode = code();
        if (stale && ++staleClears > kStaleClears) {
            broken = true;
            return false;
        }
    } while (lzw.firstcode == clearCode);
    return lzw.firstcode >= 0 && putOne(lzw.firstcode);
}

// A clear code: the table as at the start, and the next code a pixel whatever it is.
bool GifDecoder::restart()
{
    clearTable();
    lzw.firstcode = lzw.oldcode = code();
    return lzw.firstcode >= 0 && putOne(lzw.firstcode);
}

// Codes while their strings lie inside the row and their chains run down through codes made
// before them (length), each written straight, last pixel first, until a code needs more:
// the next block, a clear or end code, another string. The state lives in locals here (in
// *h before and after), which the compiler keeps in registers.
bool GifDecoder::fastStrings(Lzw* h)
{
    int curbit = h->curbit, codeBits = h->codeBits, maxCode = h->maxCode, maxCodeSize = h->maxCodeSize;
    int firstcode = h->firstcode, oldcode = h->oldcode, x = h->x;
    const int lastbit = std::min(h->lastbit, 8 * kCodeBufferBytes + 1), clear = clearCode, width = frame.width;
    Uint8* const line = row.data();
    bool going = true;
    while (going && curbit + codeBits < lastbit) {
        const Uint8* p = bits + (curbit >> 3);
        const int c = int((Uint32(p[0]) | Uint32(p[1]) << 8 | Uint32(p[2]) << 16) >> (curbit & 7)) & ((1 << codeBits) - 1);
        const int root = c < maxCode ? c : oldcode;  // a code past the table: the last string again
        const int known = root < clear ? 1 : root < maxCode && root < kTableSize ? length[root] : 0;
        const int n = c < maxCode ? known : known + 1;
        if (c == clear || c == clear + 1 || known == 0 || x + n > width)
            break;
        curbit += codeBits;
        Uint8* out = line + x + n - 1;
        if (c >= maxCode)
            *out-- = Uint8(firstcode);
        int w = root;
        for (; w >= clear; w = prefix[w])
            *out-- = suffix[w];
        *out = Uint8(firstcode = suffix[w]);
        if (maxCode < kTableSize) {
            prefix[maxCode] = Uint16(oldcode);
            suffix[maxCode] = Uint8(firstcode);
            length[maxCode] = oldcode < clear ? 2 : oldcode < maxCode && length[oldcode] > 0 ? Uint16(length[oldcode] + 1) : 0;
            if (++maxCode >= maxCodeSize && maxCodeSize < kTableSize) {
                maxCodeSize *= 2;
                ++codeBits;
            }
        }
        oldcode = c;
        x += n;
        going = x < width;
    }
    *h = Lzw{curbit, h->lastbit, codeBits, maxCode, maxCodeSize, firstcode, oldcode, x};
    return going;
}

// Until the data ends, a code fails or the frame is full: the codes fastStrings takes, and
// the others one at a time through SDL_image's stack.
void GifDecoder::decodePixels()
{
    if (!firstPixels())
        return;
    for (;;) {
        if (!fastStrings(&lzw)) {
            if (!nextRow())
                return;
            continue;
        }
        const int c = code();
        int pushed = 0;
        if (c < 0 || c == endCode || !(c == clearCode ? restart() : pushString(c, &pushed) && put(stack + pushed, pushed)))
            return;
    }
}

// Pixels top[-1], top[-2], ... top[-n] in turn; false once the frame is full.
inline bool GifDecoder::put(const Uint8* top, int n)
{
    while (n > 0) {
        const int k = std::min(n, frame.width - lzw.x);
        Uint8* out = &row[static_cast<size_t>(lzw.x)];
        for (int i = 0; i < k; ++i)
            out[i] = *--top;
        lzw.x += k;
        n -= k;
        if (lzw.x == frame.width && !nextRow())
            return false;
    }
    return true;
}

bool GifDecoder::putOne(int value)
{
    const Uint8 pixel = Uint8(value);
    return put(&pixel + 1, 1);
}

// Hands over the full row and moves to the next, in SDL_image's order; false once it has none.
bool GifDecoder::nextRow()
{
    static const int step[4] = {8, 8, 4, 2};
    static const int passStart[4] = {0, 4, 2, 1};
    sink.row(sink.context, y, row.data());
    given[static_cast<size_t>(y)] = true;
    lzw.x = 0;
    if (!interlaced) {
        ++y;
    } else {
        y += step[pass];
        if (y >= frame.height) {
            if (++pass > 3) {
                full = true;
                return false;
            }
            y = passStart[pass];
        }
    }
    full = y >= frame.height;  // SDL_image stops here too, even between passes
    return !full;
}

// The row the data stopped in, then every row it did not reach, as the surface's zeros.
void GifDecoder::finishRows()
{
    if (lzw.x > 0) {
        std::fill(row.begin() + lzw.x, row.end(), 0);
        sink.row(sink.context, y, row.data());
        given[static_cast<size_t>(y)] = true;
    }
    std::fill(row.begin(), row.end(), 0);
    for (int r = 0; r < frame.height; ++r)
        if (!given[static_cast<size_t>(r)])
            sink.row(sink.context, r, row.data());
}

}  // namespace

GifRows readGifRows(int fd, const GifRowSink& sink)
{
    std::unique_ptr<GifDecoder> decoder = std::make_unique<GifDecoder>(fd, sink);
    return decoder->decode();
}
