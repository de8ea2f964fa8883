// A progressive JPEG's frame as libjpeg lays it out for a reduced decode: each component's
// blocks, the size of its inverse transform and how its samples become pixels.
#ifndef DOVA_PROGRESSIVEFRAME_H
#define DOVA_PROGRESSIVEFRAME_H

#include <cstdio>
#include <jpeglib.h>

enum class JpegColours { ycc, grey, rgb };

struct FrameComponent {
    int id;
    int h, v;  // sampling factors
    int quantSlot;
    int widthInBlocks, heightInBlocks;
    int paddedWidth;  // blocks in a row of MCUs: what interleaved scans fill, padding included
    int scaled;       // side of the inverse transform's output: 1, 2, 4 or 8
    int sampleWidth;  // samples of a row after the transform that count
    int hExpand, vExpand;  // pixels per sample across and down, when replicated
    bool fancy;            // two pixels per sample across, by libjpeg's triangle filter
};

struct ProgressiveFrame {
    int width, height;        // as declared
    int outWidth, outHeight;  // as decoded
    int count;                // components: 1 or 3
    FrameComponent comp[3];
    int maxH, maxV;
    int minScaled;   // the luma transform's side: 8 / reduction
    int mcusPerRow;  // of an interleaved scan
    int mcuRows;     // rows of MCUs (libjpeg's iMCU rows)
    JpegColours colours;
    bool smoothing;  // the caller allows libjpeg's block smoothing
};

// The frame of the picture whose header cinfo holds, its output size calculated (a reduction
// asked for). False when this reader does not take it: not progressive Huffman coding of 8-bit
// samples at a reduction, other colours than YCbCr, grey or RGB to RGB, or sampling libjpeg
// upsamples down the picture with its triangle filter.
bool progressiveFrame(const jpeg_decompress_struct* cinfo, ProgressiveFrame* frame);

#endif
