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

}  // namespace

ScanDecoder::ScanDecoder(int fd, const JpegScans& scans, int index, const ProgressiveFrame& frame)
    : plan(scans.scans[static_cast<size_t>(index)]), frame(frame), dc{nullptr, nullptr, nullptr}, ac(nullptr),
      bytes(fd, plan.data, scans.end, 4096), blocksInMcu(0), toGo(plan.restartInterval)
{
    for (int i = 0; i < plan.count; ++i)
        dc[i] = plan.dcTable[i] >= 0 ? &scans.tables[static_cast<size_t>(plan.dcTable[i])] : nullptr;
    ac = plan.acTable >= 0 ? &scans.tables[static_cast<size_t>(plan.acTable)] : nullptr;
    for (int i = 0; i < plan.count && plan.count > 1; ++i) {
        const FrameComponent& c = frame.comp[plan.comps[i]];
        for (int y = 0; y < c.v; ++y)
            for (int x = 0; x < c.h; ++x, ++blocksInMcu) {
                member[blocksInMcu] = i;
                across[blocksInMcu] = x;
                down[blocksInMcu] = y;
            }
    }
    if (plan.count == 1) {
        member[0] = across[0] = down[0] = 0;
        blocksInMcu = 1;
    }
}

// jpeg_fill_bit_buffer: bytes until 25 bits are in, FF 00 standing for FF; at a marker no more
// bytes but zeros, counted, so that taking one of them can be told.
void ScanDecoder::fill()
{
    while (in.count <= 24) {
        int c = 0;
        if (in.marker == 0) {
            c = bytes.next();
            if (c == 0xFF) {
                do
                    c = bytes.next();
                while (c == 0xFF);
                in.marker = c;
                c = c == 0 ? 0xFF : 0;
            }
        }
        if (in.marker != 0)
            in.padded += 8;
        in.buffer = in.buffer << 8 | static_cast<uint32_t>(c);
        in.count += 8;
    }
}

int ScanDecoder::bits(int n)
{
    if (in.count < n)
        fill();
    in.count -= n;
    return static_cast<int>(in.buffer >> in.count) & ((1 << n) - 1);
}

// HUFF_DECODE: one look-up for a short code, else canonical decoding a bit at a time, and a
// code that is none of the table's gives 0 after 17 bits, as libjpeg's does.
int ScanDecoder::decode(const HuffmanTable& table)
{
    if (in.count < kHuffmanLookahead)
        fill();
    const uint16_t entry = table.lookup[(in.buffer >> (in.count - kHuffmanLookahead)) & ((1u << kHuffmanLookahead) - 1)];
    if (entry != 0) {
        in.count -= entry >> 8;
        return entry & 0xFF;
    }
    int l = kHuffmanLookahead + 1;
    int32_t code = bits(l);
    while (code > table.largest[l]) {
        code = code << 1 | bits(1);
        ++l;
    }
    return l > 16 ? 0 : table.symbols[(code + table.offset[l]) & 0xFF];
}

bool ScanDecoder::decodeRow(int row, BlockRows& rows)
{
    int16_t* blocks[10];
    if (plan.count == 1) {
        const int c = plan.comps[0];
        const FrameComponent& comp = frame.comp[c];
        const int last = (row + 1) * comp.v < comp.heightInBlocks ? (row + 1) * comp.v : comp.heightInBlocks;
        for (int b = row * comp.v; b < last; ++b) {
            int16_t* block = rows.row(c, b);
            for (int x = 0; x < comp.widthInBlocks; ++x, block += 64)
                if (!mcu(row, &block))
                    return false;
        }
        return true;
    }
    int16_t* firstRow[3];
    for (int i = 0; i < plan.count; ++i)
        firstRow[i] = rows.row(plan.comps[i], row * frame.comp[plan.comps[i]].v);
    for (int m = 0; m < frame.mcusPerRow; ++m) {
        for (int b = 0; b < blocksInMcu; ++b) {
            const int i = member[b], c = plan.comps[i];
            const int x = m * frame.comp[c].h + across[b];
            blocks[b] = (down[b] == 0 ? firstRow[i] : rows.row(c, row * frame.comp[c].v + down[b])) + 64 * x;
        }
        if (!mcu(row, blocks))
            return false;
    }
    return true;
}

// decode_mcu of each kind, with the restart before it and the count after it; data that ran
// out leaves the MCU as it is (but for DC refinement, which reads zeros and changes nothing).
bool ScanDecoder::mcu(int row, int16_t* const* blocks)
{
    if (!insufficient)
        lastGood = row;
    if (plan.restartInterval != 0 && toGo == 0)
        restart();
    bool ok = true;
    if (plan.ss == 0 && plan.ah != 0)
        dcRefine(blocks);
    else if (!insufficient && plan.ss == 0)
        ok = dcFirst(blocks);
    else if (!insufficient && plan.ah == 0)
        acFirst(blocks[0]);
    else if (!insufficient)
        acRefine(blocks[0]);
    if (plan.restartInterval != 0)
        --toGo;
    if (in.count < in.padded) {  // a made-up zero was taken: the data ran out in this MCU
        insufficient = true;
        in.padded = in.count;
    }
    return ok;
}

bool ScanDecoder::dcFirst(int16_t* const* blocks)
{
    for (int b = 0; b < blocksInMcu; ++b) {
        const int i = member[b];
        int s = decode(*dc[i]);
        if (s)
            s = extend(bits(s), s);
        const int last = lastDc[i];
        if ((last >= 0 && s > INT_MAX - last) || (last < 0 && s < INT_MIN - last))
            return false;
        lastDc[i] = s + last;
        blocks[b][0] = shifted(lastDc[i], plan.al);
    }
    return true;
}

void ScanDecoder::acFirst(int16_t* block)
{
    if (eobrun > 0) {
        --eobrun;
        return;
    }
    for (int k = plan.ss; k <= plan.se; ++k) {
        int s = decode(*ac);
        const int r = s >> 4;
        s &= 15;
        if (s) {
            k += r;
            block[kNatural[k]] = shifted(extend(bits(s), s), plan.al);
        } else if (r == 15) {
            k += 15;
        } else {
            eobrun = (1u << r) + static_cast<unsigned>(r ? bits(r) : 0) - 1;
            break;
        }
    }
}

void ScanDecoder::dcRefine(int16_t* const* blocks)
{
    for (int b = 0; b < blocksInMcu; ++b)
        if (bits(1))
            blocks[b][0] = static_cast<int16_t>(blocks[b][0] | (1 << plan.al));
}

// A correction bit for a coefficient already non-zero: 1 adds the bit to its magnitude.
void ScanDecoder::correct(int16_t* coefficient, int p1, int m1)
{
    if (bits(1) && (*coefficient & p1) == 0)
        *coefficient = static_cast<int16_t>(*coefficient + (*coefficient >= 0 ? p1 : m1));
}

// Walks the band from k over the coefficients already non-zero, correcting each, and `zeros`
// (from the caller's run) still-zero ones; returns where it stopped: the next zero, or past
// the band.
int ScanDecoder::refineBand(int16_t* block, int k, int zeros, int p1)
{
    const int m1 = -p1;
    for (; k <= plan.se; ++k) {
        int16_t* coefficient = &block[kNatural[k]];
        if (*coefficient != 0)
            correct(coefficient, p1, m1);
        else if (--zeros < 0)
            break;
    }
    return k;
}

void ScanDecoder::acRefine(int16_t* block)
{
    const int p1 = 1 << plan.al;
    int k = plan.ss;
    for (; eobrun == 0 && k <= plan.se; ++k) {
        int s = decode(*ac);
        int r = s >> 4;
        s &= 15;
        if (s) {
            s = bits(1) ? p1 : -p1;
        } else if (r != 15) {
            eobrun = (1u << r) + static_cast<unsigned>(r ? bits(r) : 0);
            break;
        }
        k = refineBand(block, k, r, p1);
        if (s)
            block[kNatural[k]] = static_cast<int16_t>(s);
    }
    if (eobrun > 0) {
        refineBand(block, k, 64, p1);
        --eobrun;
    }
}

bool ScanDecoder::endsAtUnknownMarker()
{
    int m = in.marker;
    while (m == 0 || (m >= 0xD0 && m <= 0xD7) || m == 0x01)  // read_markers passes these by
        m = bytes.skipToMarker();
    return m < 0xC0;
}

// process_restart and read_restart_marker: the bits left are dropped, the marker read (skipping
// whatever lies before it), and the predictions and run start again.
void ScanDecoder::restart()
{
    in.count = 0;
    in.padded = 0;
    if (in.marker == 0)
        in.marker = bytes.skipToMarker();
    if (in.marker == 0xD0 + nextRestart)
        in.marker = 0;
    else
        resync();
    nextRestart = (nextRestart + 1) & 7;
    lastDc[0] = lastDc[1] = lastDc[2] = 0;
    eobrun = 0;
    toGo = plan.restartInterval;
    if (in.marker == 0)
        insufficient = false;
}

// jpeg_resync_to_restart: a marker other than the restart expected is dropped when it is that
// one or too far off, skipped over when it is an earlier one or no real marker, and otherwise
// left to end the data.
void ScanDecoder::resync()
{
    const int desired = nextRestart;
    for (;;) {
        const int m = in.marker;
        const bool restart = m >= 0xD0 && m <= 0xD7;
        const bool ahead = m == 0xD0 + ((desired + 1) & 7) || m == 0xD0 + ((desired + 2) & 7);
        const bool behind = m == 0xD0 + ((desired - 1) & 7) || m == 0xD0 + ((desired - 2) & 7);
        if (m >= 0xC0 && (!restart || ahead))
            return;
        if (m >= 0xC0 && !behind) {
            in.marker = 0;
            return;
        }
        in.marker = bytes.skipToMarker();
    }
}
