// A progressive JPEG decoded at a reduction without its whole picture of coefficients: every
// scan the reduced output needs is read side by side, a row of MCUs at a time, so that only a
// few rows of blocks are ever held (libjpeg holds them all until its last scan: 3 bytes a pixel
// at 4:2:0). The rows are libjpeg's own reduced decode of the file, bit for bit.
#ifndef DOVA_PROGRESSIVEJPEG_H
#define DOVA_PROGRESSIVEJPEG_H

#include "jpegrows.h"

#include <cstdio>
#include <jpeglib.h>

enum class ProgressiveRows {
    decoded,   // every row went to the sink
    declined,  // before any row: a picture left to libjpeg (not progressive, not reduced, or a
               // layout this reader does not take)
    failed,    // libjpeg fails on this picture too
};

// Decodes the picture in fd whose header cinfo holds (read up to its first scan, the output
// size calculated for the reduction asked for), the first scan's data from byte `data` of fd as
// libjpeg reads it. Rows go to sink.row in order (sink.start already called), each converted
// where sink.pixels says it is read. Reads fd with pread only; prints nothing.
ProgressiveRows readProgressiveRows(int fd, const jpeg_decompress_struct* cinfo, long long data,
                                    const JpegRowSink& sink);

#endif
