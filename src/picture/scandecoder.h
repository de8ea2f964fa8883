// One scan of a progressive JPEG decoded a row of MCUs at a time, so that every scan the output
// needs can be read side by side: its own place in the file, bit buffer, end-of-band run, DC
// predictions and restart count. Decodes as libjpeg's jdphuff.c does, bit for bit, including
// what it makes of data that runs out or of restart markers out of order.
#ifndef DOVA_SCANDECODER_H
#define DOVA_SCANDECODER_H

#include "blockrows.h"
#include "jpegbytes.h"
#include "jpegscanplan.h"

class ScanDecoder {
public:
    // Scan `index` of scans, read from fd.
    ScanDecoder(int fd, const JpegScans& scans, int index, const ProgressiveFrame& frame);

    // The scan's MCUs in MCU row `row` (rows come in order) into rows, which holds that row.
    // False where libjpeg stops with an error (a DC coefficient's sum past an int).
    bool decodeRow(int row, BlockRows& rows);

    // libjpeg's last_good_iMCU_row after this scan so far: the last MCU row in which an MCU was
    // begun with data in hand.
    int lastGoodRow() const { return lastGood; }

    // After the last row: whether the marker libjpeg's reader meets next is one it fails on
    // (below SOF0). Reads on to it.
    bool endsAtUnknownMarker();

    bool suspect() const { return plan.suspect; }

    // The bit buffer while a row decodes, in the caller's frame so that it can stay in
    // registers: count bits not yet taken, the latest at the bottom, the last `padded` of them
    // zeros made up past the marker that ended the data (0 while there is data); next .. end
    // the bytes in hand.
    struct Bits {
        uint32_t buffer;
        int count;
        int padded;
        int marker;
        const uint8_t* next;
        const uint8_t* end;
    };

private:
    struct Long {
        Bits bits;
        int symbol;
    };

    Bits load() const;
    void store(const Bits& b);
    // The cold paths take the bits and give them back, so that a row's stay in registers.
    Bits refilled(Bits b);
    Long decodedLong(Bits b, const HuffmanTable& table);
    Bits restarted(Bits b, unsigned* run);
    inline void fill(Bits& b);
    inline int bits(Bits& b, int n);
    inline int bit(Bits& b);
    inline int decode(Bits& b, const HuffmanTable& table);
    inline void beginMcu(Bits& b, int row, unsigned* run);
    inline void endMcu(Bits& b);
    bool dcRow(int row, BlockRows& rows);
    bool acRow(int row, BlockRows& rows);
    bool interleaved(int row, BlockRows& rows);
    inline bool dcFirst(Bits& b, int16_t* const* blocks, int count, int al);
    inline void dcRefine(Bits& b, int16_t* const* blocks, int count, int al);
    inline void acFirst(Bits& b, int16_t* block, uint64_t* mask, unsigned* run);
    inline void acRefine(Bits& b, int16_t* block, uint64_t* mask, unsigned* run);
    inline int refineBand(Bits& b, int16_t* block, int k, int zeros, int p1);
    inline void refineRest(Bits& b, int16_t* block, uint64_t mask, int k, int p1);
    void restart();
    void resync();

    const ScanPlan& plan;
    const ProgressiveFrame& frame;
    const HuffmanTable* dc[3];
    const HuffmanTable* ac;
    JpegBytes bytes;
    Bits saved;  // between rows; its bytes are bytes' own
    int blocksInMcu;
    int member[10];            // each block's component in the scan
    int across[10], down[10];  // each block's place in its component's part of the MCU
    int lastDc[3] = {0, 0, 0};
    unsigned eobrun = 0;
    unsigned toGo;
    int nextRestart = 0;
    bool insufficient = false;
    int lastGood = 0;
};

#endif
