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

private:
    struct Bits {
        uint32_t buffer = 0;
        int count = 0;   // bits in buffer not yet taken, the latest at the bottom
        int padded = 0;  // of them, zeros made up past a marker
        int marker = 0;  // the marker that ended the data, 0 while there is data
    };

    void fill();
    int bits(int n);
    int decode(const HuffmanTable& table);
    bool mcu(int row, int16_t* const* blocks);
    bool dcFirst(int16_t* const* blocks);
    void acFirst(int16_t* block);
    void dcRefine(int16_t* const* blocks);
    void acRefine(int16_t* block);
    int refineBand(int16_t* block, int k, int p1, int m1);
    void correct(int16_t* coefficient, int p1, int m1);
    void restart();
    void resync();

    const ScanPlan& plan;
    const ProgressiveFrame& frame;
    const HuffmanTable* dc[3];
    const HuffmanTable* ac;
    JpegBytes bytes;
    Bits in;
    int blocksInMcu;
    int member[10];         // each block's component in the scan
    int across[10], down[10];  // each block's place in its component's part of the MCU
    int lastDc[3] = {0, 0, 0};
    unsigned eobrun = 0;
    unsigned toGo;
    int nextRestart = 0;
    bool insufficient = false;
    int lastGood = 0;
};

#endif
