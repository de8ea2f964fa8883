// Progressive Huffman decoding of one scan, a row of MCUs at a time, after libjpeg's jdphuff.c
// and the bit reading and restart handling of jdhuff.c and jdmarker.c.
#include "scandecoder.h"

#include <climits>

namespace {

// Zigzag position k's place in natural order; past 63 (a run that overshoots the band) all 63,
// as libjpeg's table has it.
const int kNatural[80] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33,
                          40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36,
                          29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54,
                          47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63};

// F.12: an s-bit magnitude's value.
inline int extend(int v, int s)
{
    return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
}

// A coefficient shifted into place as libjpeg stores it: the low 16 bits.
inline int16_t shifted(int v, int al)
{
    return static_cast<int16_t>(static_cast<uint32_t>(v) << al);
}

// Zigzag position k's bit in a block's mask, 63's past it (where kNatural puts such a k).
inline uint64_t bitAt(int k)
{
    return uint64_t{1} << ((k | ((63 - k) >> 31)) & 63);
}

}  // namespace

ScanDecoder::ScanDecoder(int fd, const JpegScans& scans, int index, const ProgressiveFrame& frame)
    : plan(scans.scans[static_cast<size_t>(index)]), frame(frame), dc{nullptr, nullptr, nullptr}, ac(nullptr),
      bytes(fd, plan.data, scans.end, 4096), saved{0, 0, 0, 0, nullptr, nullptr}, blocksInMcu(0),
      toGo(plan.restartInterval)
{
    for (int i = 0; i < plan.count; ++i)
        dc[i] = plan.dcTable[i] >= 0 ? &scans.tables[static_cast<size_t>(plan.dcTable[i])] : nullptr;
    ac = plan.acTable >= 0 ? &scans.tables[static_cast<size_t>(plan.acTable)] : nullptr;
    for (int i = 0; i < plan.count; ++i) {
        const FrameComponent& c = frame.comp[plan.comps[i]];
        const int h = plan.count > 1 ? c.h : 1, v = plan.count > 1 ? c.v : 1;
        for (int y = 0; y < v; ++y)
            for (int x = 0; x < h; ++x, ++blocksInMcu) {
                member[blocksInMcu] = i;
                across[blocksInMcu] = x;
                down[blocksInMcu] = y;
            }
    }
}

ScanDecoder::Bits ScanDecoder::load() const
{
    Bits b = saved;
    b.next = bytes.data();
    b.end = b.next + bytes.available();
    return b;
}

void ScanDecoder::store(const Bits& b)
{
    saved = b;
    bytes.consume(static_cast<size_t>(b.next - bytes.data()));
}

// jpeg_fill_bit_buffer: bytes until 25 bits are in, FF 00 standing for FF; at a marker no more
// bytes but zeros, counted, so that taking one of them can be told. The bytes in hand up to an
// FF go in without a call.
[[gnu::always_inline]] inline void ScanDecoder::fill(Bits& b)
{
    // Four bytes in hand are as many as 25 bits can want.
    if (b.marker == 0 && b.end - b.next >= 4)
        do {
            const uint32_t c = *b.next;
            if (c == 0xFF)
                break;
            ++b.next;
            b.buffer = b.buffer << 8 | c;
            b.count += 8;
        } while (b.count <= 24);
    if (b.count <= 24)
        b = refilled(b);
}

ScanDecoder::Bits ScanDecoder::refilled(Bits b)
{
    bytes.consume(static_cast<size_t>(b.next - bytes.data()));
    while (b.count <= 24) {
        int c = 0;
        if (b.marker == 0) {
            c = bytes.next();
            if (c == 0xFF) {
                do
                    c = bytes.next();
                while (c == 0xFF);
                b.marker = c;
                c = c == 0 ? 0xFF : 0;
            }
        }
        if (b.marker != 0)
            b.padded += 8;
        b.buffer = b.buffer << 8 | static_cast<uint32_t>(c);
        b.count += 8;
    }
    b.next = bytes.data();
    b.end = b.next + bytes.available();
    return b;
}

[[gnu::always_inline]] inline int ScanDecoder::bits(Bits& b, int n)
{
    if (b.count < n)
        fill(b);
    b.count -= n;
    return static_cast<int>(b.buffer >> b.count) & ((1 << n) - 1);
}

[[gnu::always_inline]] inline int ScanDecoder::bit(Bits& b)
{
    if (b.count < 1)
        fill(b);
    --b.count;
    return static_cast<int>(b.buffer >> b.count) & 1;
}

// HUFF_DECODE: one look-up for a short code, else canonical decoding a bit at a time.
[[gnu::always_inline]] inline int ScanDecoder::decode(Bits& b, const HuffmanTable& table)
{
    if (b.count < kHuffmanLookahead)
        fill(b);
    const uint16_t entry = table.lookup[(b.buffer >> (b.count - kHuffmanLookahead)) & ((1u << kHuffmanLookahead) - 1)];
    if (entry == 0) {
        const Long found = decodedLong(b, table);
        b = found.bits;
        return found.symbol;
    }
    b.count -= entry >> 8;
    return entry & 0xFF;
}

// A code longer than the look-up; one that is none of the table's gives 0 after 17 bits, as
// libjpeg's does.
ScanDecoder::Long ScanDecoder::decodedLong(Bits b, const HuffmanTable& table)
{
    int l = kHuffmanLookahead + 1;
    int32_t code = bits(b, l);
    while (code > table.largest[l]) {
        code = code << 1 | bit(b);
        ++l;
    }
    return Long{b, l > 16 ? 0 : table.symbols[(code + table.offset[l]) & 0xFF]};
}

ScanDecoder::Bits ScanDecoder::restarted(Bits b, unsigned* run)
{
    store(b);
    eobrun = *run;
    restart();
    *run = eobrun;
    return load();
}

// Before each MCU as libjpeg's coefficient controller and decode_mcu begin it.
[[gnu::always_inline]] inline void ScanDecoder::beginMcu(Bits& b, int row, unsigned* run)
{
    if (!insufficient)
        lastGood = row;
    if (plan.restartInterval != 0 && toGo == 0)
        b = restarted(b, run);
}

[[gnu::always_inline]] inline void ScanDecoder::endMcu(Bits& b)
{
    if (plan.restartInterval != 0)
        --toGo;
    if (b.count < b.padded) {  // a made-up zero was taken: the data ran out in this MCU
        insufficient = true;
        b.padded = b.count;
    }
}

bool ScanDecoder::decodeRow(int row, BlockRows& rows)
{
    return plan.count > 1 ? interleaved(row, rows) : plan.ss == 0 ? dcRow(row, rows) : acRow(row, rows);
}

namespace {

// Each block of a non-interleaved scan's MCU row: each(block, mask), stopping where it says.
template <class Each>
[[gnu::always_inline]] inline bool eachBlock(BlockRows& rows, int c, const FrameComponent& comp, int row, Each each)
{
    const int per = rows.perBlock(c);
    const int last = (row + 1) * comp.v < comp.heightInBlocks ? (row + 1) * comp.v : comp.heightInBlocks;
    for (int r = row * comp.v; r < last; ++r) {
        int16_t* block = rows.row(c, r);
        uint64_t* mask = per == 64 ? rows.masks(c, r) : nullptr;
        for (int x = 0; x < comp.widthInBlocks; ++x, block += per)
            if (!each(block, mask ? mask + x : nullptr))
                return false;
    }
    return true;
}

}  // namespace

// A DC scan of one component.
bool ScanDecoder::dcRow(int row, BlockRows& rows)
{
    const int c = plan.comps[0], al = plan.al;
    const bool refine = plan.ah != 0;
    unsigned run = 0;
    Bits b = load();
    const bool done = eachBlock(rows, c, frame.comp[c], row, [&](int16_t* block, uint64_t*) {
        beginMcu(b, row, &run);
        bool ok = true;
        if (refine)
            dcRefine(b, &block, 1, al);
        else if (!insufficient)
            ok = dcFirst(b, &block, 1, al);
        endMcu(b);
        return ok;
    });
    store(b);
    return done;
}

bool ScanDecoder::acRow(int row, BlockRows& rows)
{
    const int c = plan.comps[0];
    const bool refine = plan.ah != 0;
    unsigned run = eobrun;
    Bits b = load();
    const bool done = eachBlock(rows, c, frame.comp[c], row, [&](int16_t* block, uint64_t* mask) {
        beginMcu(b, row, &run);
        if (!insufficient && refine)
            acRefine(b, block, mask, &run);
        else if (!insufficient)
            acFirst(b, block, mask, &run);
        endMcu(b);
        return true;
    });
    store(b);
    eobrun = run;
    return done;
}

// An interleaved scan, which is a DC scan: each block of the MCU stepped along its row.
bool ScanDecoder::interleaved(int row, BlockRows& rows)
{
    Bits b = load();
    int16_t* blocks[10];
    int step[10];
    for (int k = 0; k < blocksInMcu; ++k) {
        const int c = plan.comps[member[k]];
        const int per = rows.perBlock(c);
        blocks[k] = rows.row(c, row * frame.comp[c].v + down[k]) + per * across[k];
        step[k] = per * frame.comp[c].h;
    }
    const int count = blocksInMcu, al = plan.al;
    unsigned run = 0;
    for (int m = 0; m < frame.mcusPerRow; ++m) {
        beginMcu(b, row, &run);
        if (plan.ah != 0)
            dcRefine(b, blocks, count, al);
        else if (!insufficient && !dcFirst(b, blocks, count, al))
            return false;
        endMcu(b);
        for (int k = 0; k < count; ++k)
            blocks[k] += step[k];
    }
    store(b);
    return true;
}

[[gnu::always_inline]] inline bool ScanDecoder::dcFirst(Bits& b, int16_t* const* blocks, int count, int al)
{
    for (int k = 0; k < count; ++k) {
        const int i = member[k];
        if (b.count < kHuffmanLookahead)
            fill(b);
        // Most differences are spelt out by the look-up's bits alone, code and magnitude.
        const DcDifference d = dc[i]->dc[(b.buffer >> (b.count - kHuffmanLookahead)) & ((1u << kHuffmanLookahead) - 1)];
        int s = d.value;
        if (d.length != 0) {
            b.count -= d.length;
        } else {
            s = decode(b, *dc[i]);
            if (s)
                s = extend(bits(b, s), s);
        }
        const int last = lastDc[i];
        if ((last >= 0 && s > INT_MAX - last) || (last < 0 && s < INT_MIN - last))
            return false;
        lastDc[i] = s + last;
        blocks[k][0] = shifted(s + last, al);
    }
    return true;
}

[[gnu::always_inline]] inline void ScanDecoder::dcRefine(Bits& b, int16_t* const* blocks, int count, int al)
{
    for (int k = 0; k < count; ++k)
        if (bit(b))
            blocks[k][0] = static_cast<int16_t>(blocks[k][0] | (1 << al));
}

[[gnu::always_inline]] inline void ScanDecoder::acFirst(Bits& b, int16_t* block, uint64_t* mask, unsigned* run)
{
    if (*run > 0) {
        --*run;
        return;
    }
    const HuffmanTable& table = *ac;
    const int se = plan.se, al = plan.al;
    for (int k = plan.ss; k <= se; ++k) {
        int s = decode(b, table);
        const int r = s >> 4;
        s &= 15;
        if (s) {
            k += r;
            const int16_t value = shifted(extend(bits(b, s), s), al);
            block[kNatural[k]] = value;
            *mask = value != 0 ? *mask | bitAt(k) : *mask & ~bitAt(k);
        } else if (r == 15) {
            k += 15;
        } else {
            *run = (1u << r) + static_cast<unsigned>(r ? bits(b, r) : 0) - 1;
            break;
        }
    }
}

// Walks the band from k over the coefficients already non-zero, adding each its correction
// bit (1: the bit joins its magnitude), and `zeros` still-zero ones; returns where it stopped:
// the next zero, or past the band.
[[gnu::always_inline]] inline int ScanDecoder::refineBand(Bits& b, int16_t* block, int k, int zeros, int p1)
{
    const int se = plan.se;
    for (; k <= se; ++k) {
        int16_t& coefficient = block[kNatural[k]];
        if (coefficient == 0) {
            if (--zeros < 0)
                break;
        } else if (bit(b) && (coefficient & p1) == 0) {
            coefficient = static_cast<int16_t>(coefficient + (coefficient >= 0 ? p1 : -p1));
        }
    }
    return k;
}

// The correction bits of the coefficients already non-zero from k to the band's end, in order:
// a block in an end-of-band run, its non-zero ones found from its mask.
[[gnu::always_inline]] inline void ScanDecoder::refineRest(Bits& b, int16_t* block, uint64_t mask, int k, int p1)
{
    const uint64_t upper = plan.se >= 63 ? ~uint64_t{0} : (uint64_t{1} << (plan.se + 1)) - 1;
    uint64_t left = mask & upper & ~((uint64_t{1} << k) - 1);
    while (left) {
        int16_t& coefficient = block[kNatural[__builtin_ctzll(left)]];
        if (bit(b) && (coefficient & p1) == 0)
            coefficient = static_cast<int16_t>(coefficient + (coefficient >= 0 ? p1 : -p1));
        left &= left - 1;
    }
}

[[gnu::always_inline]] inline void ScanDecoder::acRefine(Bits& b, int16_t* block, uint64_t* mask, unsigned* run)
{
    const HuffmanTable& table = *ac;
    const int p1 = 1 << plan.al, se = plan.se;
    int k = plan.ss;
    for (; *run == 0 && k <= se; ++k) {
        int s = decode(b, table);
        int r = s >> 4;
        s &= 15;
        if (s) {
            s = bit(b) ? p1 : -p1;
        } else if (r != 15) {
            *run = (1u << r) + static_cast<unsigned>(r ? bits(b, r) : 0);
            break;
        }
        k = refineBand(b, block, k, r, p1);
        if (s) {
            block[kNatural[k]] = static_cast<int16_t>(s);
            *mask |= bitAt(k);
        }
    }
    if (*run > 0) {
        if (k <= se)
            refineRest(b, block, *mask, k, p1);
        --*run;
    }
}

bool ScanDecoder::endsAtUnknownMarker()
{
    int m = saved.marker;
    while (m == 0 || (m >= 0xD0 && m <= 0xD7) || m == 0x01)  // read_markers passes these by
        m = bytes.skipToMarker();
    return m < 0xC0;
}

// process_restart and read_restart_marker: the bits left are dropped, the marker read (skipping
// whatever lies before it), and the predictions and run start again.
void ScanDecoder::restart()
{
    saved.count = 0;
    saved.padded = 0;
    if (saved.marker == 0)
        saved.marker = bytes.skipToMarker();
    if (saved.marker == 0xD0 + nextRestart)
        saved.marker = 0;
    else
        resync();
    nextRestart = (nextRestart + 1) & 7;
    lastDc[0] = lastDc[1] = lastDc[2] = 0;
    eobrun = 0;
    toGo = plan.restartInterval;
    if (saved.marker == 0)
        insufficient = false;
}

// jpeg_resync_to_restart: a marker other than the restart expected is dropped when it is that
// one or too far off, skipped over when it is an earlier one or no real marker, and otherwise
// left to end the data.
void ScanDecoder::resync()
{
    const int desired = nextRestart;
    for (;;) {
        const int m = saved.marker;
        const bool restart = m >= 0xD0 && m <= 0xD7;
        const bool ahead = m == 0xD0 + ((desired + 1) & 7) || m == 0xD0 + ((desired + 2) & 7);
        const bool behind = m == 0xD0 + ((desired - 1) & 7) || m == 0xD0 + ((desired - 2) & 7);
        if (m >= 0xC0 && (!restart || ahead))
            return;
        if (m >= 0xC0 && !behind) {
            saved.marker = 0;
            return;
        }
        saved.marker = bytes.skipToMarker();
    }
}
