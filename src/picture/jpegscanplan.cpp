// The walk over a progressive JPEG's segments, read as libjpeg's marker reader (jdmarker.c)
// reads them and each scan set up as its input controller and progressive Huffman decoder
// (jdinput.c, jdphuff.c) set it up, errors included; then which scans the output needs.
#include "jpegscanplan.h"

#include "jpegbytes.h"

#include <cstring>

namespace {

const int kNaturalOrder[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                               12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                               35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                               58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

enum class Step { next, scan, end, failed, declined };

// The walk's state: the tables as defined so far and the scan being set up.
struct Walk {
    const ProgressiveFrame& frame;
    JpegBytes& bytes;
    JpegScans& out;
    HuffmanCodes codes[2][4];  // DC, AC
    bool defined[2][4];
    int built[2][4];  // index in out.tables of each slot's table as it stands; -1 none yet
    int32_t quant[4][64];
    bool quantDefined[4];
    bool latched[3];
    int dcSlot[3], acSlot[3];  // as the latest scan naming each component set them
    unsigned restartInterval;
    bool inScan;  // the walk is in a scan's entropy-coded data
};

int byte2(JpegBytes& bytes)
{
    const int high = bytes.next();
    return high << 8 | bytes.next();
}

// get_dht: segment lengths and counts as libjpeg checks them.
bool readDht(Walk& w)
{
    long length = byte2(w.bytes) - 2;
    while (length > 16) {
        const int index = w.bytes.next();
        HuffmanCodes codes;
        codes.counts[0] = 0;
        int count = 0;
        for (int i = 1; i <= 16; ++i)
            count += codes.counts[i] = static_cast<uint8_t>(w.bytes.next());
        length -= 17;
        if (count > 256 || count > length)
            return false;
        for (int i = 0; i < 256; ++i)
            codes.symbols[i] = static_cast<uint8_t>(i < count ? w.bytes.next() : 0);
        length -= count;
        const int ac = index & 0x10 ? 1 : 0, slot = index & ~0x10;
        if (slot < 0 || slot >= 4)
            return false;
        w.codes[ac][slot] = codes;
        w.defined[ac][slot] = true;
        w.built[ac][slot] = -1;
    }
    return length == 0;
}

// get_dqt, tables kept in natural order.
bool readDqt(Walk& w)
{
    long length = byte2(w.bytes) - 2;
    while (length > 0) {
        const int n = w.bytes.next(), precision = n >> 4, slot = n & 0x0F;
        if (slot >= 4)
            return false;
        for (int i = 0; i < 64; ++i)
            w.quant[slot][kNaturalOrder[i]] = precision ? byte2(w.bytes) : w.bytes.next();
        w.quantDefined[slot] = true;
        length -= 65 + (precision ? 64 : 0);
    }
    return length == 0;
}

bool readDri(Walk& w)
{
    if (byte2(w.bytes) != 4)
        return false;
    w.restartInterval = static_cast<unsigned>(byte2(w.bytes));
    return true;
}

// get_dac: arithmetic conditioning, read for its checks only.
bool readDac(Walk& w)
{
    long length = byte2(w.bytes) - 2;
    while (length > 0) {
        const int index = w.bytes.next();
        w.bytes.next();
        length -= 2;
        if (index < 0 || index >= 32)
            return false;
    }
    return length == 0;
}

void skipSegment(Walk& w)
{
    w.bytes.skip(byte2(w.bytes) - 2);
}

// get_sos: the scan's components (found as libjpeg finds them), bands and approximation.
bool readSos(Walk& w, ScanPlan* scan)
{
    const int length = byte2(w.bytes), n = w.bytes.next();
    if (length != n * 2 + 6 || n < 1 || n > 4)
        return false;
    const ProgressiveFrame& f = w.frame;
    bool taken[4] = {false, false, false, false};
    for (int i = 0; i < n; ++i) {
        const int id = w.bytes.next(), tables = w.bytes.next();
        int c = 0;
        while (c < f.count && (f.comp[c].id != id || taken[c]))
            ++c;
        for (int p = 0; p < i && c < f.count; ++p)
            if (scan->comps[p] == c)
                return false;
        if (c == f.count || i >= 3)
            return false;
        taken[i] = true;
        scan->comps[i] = c;
        w.dcSlot[c] = tables >> 4 & 15;
        w.acSlot[c] = tables & 15;
    }
    scan->count = n;
    scan->ss = w.bytes.next();
    scan->se = w.bytes.next();
    const int a = w.bytes.next();
    scan->ah = a >> 4 & 15;
    scan->al = a & 15;
    return true;
}

}  // namespace

namespace {

// The table a scan's component uses, built (and checked) once per definition, as libjpeg
// builds it at every scan's start.
int tableFor(Walk& w, int ac, int slot)
{
    if (slot < 0 || slot >= 4 || !w.defined[ac][slot])
        return -2;
    if (w.built[ac][slot] < 0) {
        HuffmanTable table;
        if (!buildHuffmanTable(w.codes[ac][slot], ac == 0, &table))
            return -2;
        w.built[ac][slot] = static_cast<int>(w.out.tables.size());
        w.out.tables.push_back(table);
    }
    return w.built[ac][slot];
}

// per_scan_setup's limit on an interleaved scan's MCU: ten blocks.
bool mcuFits(const Walk& w, const ScanPlan& scan)
{
    int blocks = 0;
    for (int i = 0; i < scan.count && scan.count > 1; ++i)
        blocks += w.frame.comp[scan.comps[i]].h * w.frame.comp[scan.comps[i]].v;
    return blocks <= 10;
}

// start_pass_phuff_decoder's check of the scan's band and approximation.
bool progressionValid(const ScanPlan& s)
{
    bool bad = s.ss == 0 ? s.se != 0 : s.ss > s.se || s.se >= 64 || s.count != 1;
    bad = bad || (s.ah != 0 && s.al != s.ah - 1) || s.al > 13;
    return !bad;
}

// latch_quant_tables; a quantiser past 16 signed bits is wrapped by libjpeg's multipliers on
// some builds and not on others, so such a picture is left to libjpeg.
Step latchQuant(Walk& w, const ScanPlan& scan)
{
    for (int i = 0; i < scan.count; ++i) {
        const int c = scan.comps[i], slot = w.frame.comp[c].quantSlot;
        if (w.latched[c])
            continue;
        if (slot < 0 || slot >= 4 || !w.quantDefined[slot])
            return Step::failed;
        for (int k = 0; k < 64; ++k) {
            if (w.quant[slot][k] > 32767)
                return Step::declined;
            w.out.quant[c][k] = w.quant[slot][k];
        }
        w.latched[c] = true;
    }
    return Step::next;
}

// coef_bits as libjpeg keeps them: what each coefficient is known to, and before the scan.
void noteBands(Walk& w, const ScanPlan& s)
{
    const bool first = w.out.scans.size() == 1;
    for (int i = 0; i < s.count; ++i) {
        int* bits = w.out.coefBits[s.comps[i]];
        int* before = w.out.previousBits[s.comps[i]];
        for (int k = s.ss < 1 ? s.ss : 1; k <= 9; ++k)
            before[k] = first ? 0 : bits[k];
        for (int k = s.ss; k <= s.se && k <= 9; ++k)
            bits[k] = s.al;
    }
}

// start_input_pass for the scan just read: the checks and tables libjpeg makes before its data.
Step setUpScan(Walk& w, ScanPlan& s)
{
    if (!mcuFits(w, s))
        return Step::failed;
    const Step latched = latchQuant(w, s);
    if (latched != Step::next || !progressionValid(s))
        return latched != Step::next ? latched : Step::failed;
    noteBands(w, s);
    s.acTable = -1;
    for (int i = 0; i < 3; ++i)
        s.dcTable[i] = -1;
    for (int i = 0; i < s.count; ++i) {
        const int c = s.comps[i];
        if (s.ss == 0 && s.ah == 0)
            s.dcTable[i] = tableFor(w, 0, w.dcSlot[c]);
        if (s.ss != 0)
            s.acTable = tableFor(w, 1, w.acSlot[c]);
        if (s.dcTable[i] == -2 || s.acTable == -2)
            return Step::failed;
    }
    s.restartInterval = w.restartInterval;
    s.data = w.bytes.position();
    s.decoded = true;
    s.suspect = false;
    w.inScan = true;
    return Step::next;
}

Step addScan(Walk& w, ScanPlan scan)
{
    if (static_cast<int>(w.out.scans.size()) == kMaxScans)
        return Step::declined;
    w.out.scans.push_back(scan);
    return setUpScan(w, w.out.scans.back());
}

// The next marker past entropy-coded data or stray bytes, as libjpeg's reader comes to it:
// restarts belong to the data, and in a scan with restarts so may markers below SOF0.
int nextMarker(Walk& w)
{
    for (;;) {
        const int code = w.bytes.skipToMarker();
        if (code >= 0xD0 && code <= 0xD7)
            continue;
        if (w.inScan && code < 0xC0 && w.out.scans.back().restartInterval != 0) {
            w.out.scans.back().suspect = w.out.scans.back().suspect || code > 0x01;
            continue;
        }
        w.inScan = false;
        return code;
    }
}

// One marker of read_markers, the walk standing just past it.
Step marker(Walk& w, int code)
{
    if (code == 0xD9)
        return Step::end;
    if (code == 0xDA) {
        ScanPlan scan{};
        return readSos(w, &scan) ? addScan(w, scan) : Step::failed;
    }
    if (code == 0xC4)
        return readDht(w) ? Step::next : Step::failed;
    if (code == 0xDB)
        return readDqt(w) ? Step::next : Step::failed;
    if (code == 0xDD)
        return readDri(w) ? Step::next : Step::failed;
    if (code == 0xCC)
        return readDac(w) ? Step::next : Step::failed;
    if ((code >= 0xE0 && code <= 0xEF) || code == 0xFE || code == 0xDC) {
        skipSegment(w);
        return Step::next;
    }
    // Restarts and TEM carry nothing; a second SOI or SOF, or a reserved marker, is an error.
    return (code >= 0xD0 && code <= 0xD7) || code == 0x01 ? Step::next : Step::failed;
}

}  // namespace

namespace {

// The zigzag positions a transform of this side reads: rows and columns 0-1-3-5-7 for 2x2,
// all but 4 for 4x4 (jidctred.c), the DC alone for 1x1, all for 8x8.
uint64_t readPositions(int side)
{
    const int used = side == 1 ? 0x01 : side == 2 ? 0xAB : side == 4 ? 0xEF : 0xFF;
    uint64_t mask = 0;
    for (int k = 0; k < 64; ++k)
        if ((used >> (kNaturalOrder[k] / 8) & 1) && (used >> (kNaturalOrder[k] % 8) & 1))
            mask |= uint64_t{1} << k;
    return mask;
}

uint64_t bandOf(const ScanPlan& s)
{
    const uint64_t upper = s.se >= 63 ? ~uint64_t{0} : (uint64_t{1} << (s.se + 1)) - 1;
    return upper & ~((uint64_t{1} << s.ss) - 1);
}

// Which scans the output needs, last first: a scan whose band holds a coefficient that is
// needed; and a refinement decoded makes its whole band needed by the scans before it, since
// its correction bits follow which coefficients are already non-zero. Smoothing reads every
// scan: where the last one runs out of data decides which rows it smooths.
void markDecoded(const ProgressiveFrame& frame, JpegScans* out)
{
    uint64_t needed[3];
    for (int c = 0; c < frame.count; ++c)
        needed[c] = readPositions(frame.comp[c].scaled);
    for (auto s = out->scans.rbegin(); s != out->scans.rend(); ++s) {
        const uint64_t band = bandOf(*s);
        s->decoded = out->smoothing || s->suspect || s->ss == 0 || (band & needed[s->comps[0]]) != 0;
        if (s->decoded && s->ss != 0 && s->ah != 0)
            needed[s->comps[0]] |= band;
    }
}

// smoothing_ok (jdcoefct.c): every component's table latched and its first quantisers
// non-zero, every DC at least partly known, and some of the first AC coefficients not known
// to full precision.
bool smoothingApplies(const ProgressiveFrame& frame, const Walk& w)
{
    static const int first[10] = {0, 1, 8, 16, 9, 2, 3, 10, 17, 24};
    bool useful = false;
    for (int c = 0; c < frame.count; ++c) {
        bool ok = w.latched[c] && w.out.coefBits[c][0] >= 0;
        for (int k = 0; ok && k < 10; ++k)
            ok = w.out.quant[c][first[k]] != 0;
        if (!ok)
            return false;
        for (int k = 1; k < 10; ++k)
            useful = useful || w.out.coefBits[c][k] != 0;
    }
    return frame.smoothing && useful;
}

// The walk's start: the tables libjpeg read before the first scan, and that scan.
Step firstScan(Walk& w, const jpeg_decompress_struct* cinfo)
{
    for (int slot = 0; slot < 4; ++slot) {
        const JHUFF_TBL* tables[2] = {cinfo->dc_huff_tbl_ptrs[slot], cinfo->ac_huff_tbl_ptrs[slot]};
        for (int ac = 0; ac < 2; ++ac) {
            w.defined[ac][slot] = tables[ac] != nullptr;
            w.built[ac][slot] = -1;
            if (tables[ac]) {
                memcpy(w.codes[ac][slot].counts, tables[ac]->bits, 17);
                memcpy(w.codes[ac][slot].symbols, tables[ac]->huffval, 256);
            }
        }
        w.quantDefined[slot] = cinfo->quant_tbl_ptrs[slot] != nullptr;
        for (int k = 0; k < 64 && w.quantDefined[slot]; ++k)
            w.quant[slot][k] = cinfo->quant_tbl_ptrs[slot]->quantval[k];
    }
    ScanPlan scan{};
    scan.count = cinfo->comps_in_scan;
    for (int i = 0; i < scan.count && i < 3; ++i) {
        scan.comps[i] = cinfo->cur_comp_info[i]->component_index;
        w.dcSlot[scan.comps[i]] = cinfo->cur_comp_info[i]->dc_tbl_no;
        w.acSlot[scan.comps[i]] = cinfo->cur_comp_info[i]->ac_tbl_no;
    }
    scan.ss = cinfo->Ss;
    scan.se = cinfo->Se;
    scan.ah = cinfo->Ah;
    scan.al = cinfo->Al;
    w.restartInterval = cinfo->restart_interval;
    return scan.count <= 3 ? addScan(w, scan) : Step::failed;
}

void clearScans(JpegScans* out, long long end)
{
    out->scans.clear();
    out->tables.clear();
    memset(out->quant, 0, sizeof out->quant);
    memset(out->previousBits, 0, sizeof out->previousBits);
    for (auto& bits : out->coefBits)
        for (int& b : bits)
            b = -1;
    out->smoothing = false;
    out->end = end;
}

}  // namespace

ScanPlanning planScans(int fd, const jpeg_decompress_struct* cinfo, const ProgressiveFrame& frame, long long data,
                       JpegScans* scans)
{
    clearScans(scans, jpegFileSize(fd));
    JpegBytes bytes(fd, data, scans->end, 16384);
    Walk w{frame, bytes, *scans, {}, {}, {}, {}, {}, {false, false, false}, {}, {}, 0, false};
    Step step = firstScan(w, cinfo);
    while (step == Step::next)
        step = marker(w, nextMarker(w));
    if (step != Step::end)
        return step == Step::declined ? ScanPlanning::declined : ScanPlanning::failed;
    scans->smoothing = smoothingApplies(frame, w);
    markDecoded(frame, scans);
    return ScanPlanning::planned;
}
