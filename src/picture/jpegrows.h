// JPEG decoded one row at a time, with the settings SDL_image's loader uses.
#ifndef DOVA_JPEGROWS_H
#define DOVA_JPEGROWS_H

#include <SDL.h>

// The pixels of a row that its reader reads: the leftmost `leading`, and the `count` at the
// positions picked[0 .. count - 1] (each below the row's width, in any order).
struct JpegPixels {
    int leading;
    const int* picked;
    int count;
};

// What the decoder asks of its caller. reduce (may be null: none) learns the declared size
// and names the reduction to decode at in the DCT domain: 2, 4 or 8 (each side divided by
// it, rounded up), anything else none. start learns the size as decoded before any pixel is
// decoded and says whether to go on; pixels (may be null: all) says which of row y's pixels
// row will read, the others being left unconverted (or converted all the same); row gets
// each row in turn as 8-bit red, green, blue triples, and says whether it wants further rows
// (the rest is decoded all the same, so a picture that IMG_Load refuses for a fault near its
// end is refused here too).
struct JpegRowSink {
    void* context;
    int (*reduce)(void* context, int width, int height);
    bool (*start)(void* context, int width, int height);
    JpegPixels (*pixels)(void* context, int y);
    bool (*row)(void* context, int y, const Uint8* rgb);
};

enum class JpegRows {
    decoded,   // every row was decoded without a libjpeg error
    declined,  // four-component (CMYK) picture, or start said no
    failed,    // a libjpeg error (an unreadable file is one: it reads as empty)
};

// Decodes the picture in fd, from its start, row by row into sink; a progressive picture at a
// reduction through the progressive reader (progressivejpeg), whose rows are libjpeg's own.
// Reads with pread only. Prints nothing.
JpegRows readJpegRows(int fd, const JpegRowSink& sink);

#endif
