// Every scan of a progressive JPEG found before any is decoded: one walk over the segments
// from the first scan to the end of the image, skipping each scan's entropy-coded data unread,
// with libjpeg's checks of each segment and scan and its bookkeeping of what each scan refines.
#ifndef DOVA_JPEGSCANPLAN_H
#define DOVA_JPEGSCANPLAN_H

#include "huffmantable.h"
#include "progressiveframe.h"

#include <cstdint>
#include <vector>

// More scans than any encoder writes (libjpeg's own script has ten): a picture with more is
// left to libjpeg.
const int kMaxScans = 100;

struct ScanPlan {
    int count;     // components in the scan
    int comps[3];  // their indices in the frame
    int ss, se, ah, al;
    unsigned restartInterval;
    int dcTable[3];  // per component, in JpegScans::tables; -1 where the scan needs none
    int acTable;
    long long data;  // where its entropy-coded data starts, in the file as libjpeg reads it
    bool decoded;    // the output needs it
    // A marker below SOF0 lies in its data: libjpeg steps over it when its restart handling
    // meets it and fails on it otherwise, which only decoding the scan tells.
    bool suspect;
};

struct JpegScans {
    std::vector<ScanPlan> scans;
    std::vector<HuffmanTable> tables;
    int32_t quant[3][64];     // each component's table as latched at its first scan, natural order; 0s if none
    int coefBits[3][10];      // libjpeg's coef_bits[0..9] after the last scan: -1 never sent, else its Al
    int previousBits[3][10];  // the same before each component's last scan (libjpeg's second half)
    bool smoothing;           // libjpeg smooths the blocks (the picture stops short of full precision)
    long long end;            // the file's size
};

enum class ScanPlanning {
    planned,
    declined,  // more than kMaxScans scans, or a quantiser libjpeg's arithmetic would wrap
    failed,    // libjpeg stops with an error on some segment or scan
};

// Walks the file fd from its first scan (described by cinfo, its data from byte `data`) to the
// end of the image. Reads with pread only.
ScanPlanning planScans(int fd, const jpeg_decompress_struct* cinfo, const ProgressiveFrame& frame, long long data,
                       JpegScans* scans);

#endif
