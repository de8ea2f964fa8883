// PNG decoded one row at a time, each row as SDL_image's loader lays it out; an interlaced
// one's passes put together without the whole picture.
#ifndef DOVA_PNGROWS_H
#define DOVA_PNGROWS_H

#include "jpegrows.h"

#include <SDL.h>

// What the decoder asks of its caller. start gets a one-row surface whose format, palette,
// colour key and alpha flag are those of the surface IMG_Load gives for the picture, and
// the picture's height; it says whether to go on. row gets that surface holding row y, as
// IMG_Load's surface holds it, and says whether it wants further rows (the rest is decoded
// all the same, so a picture that IMG_Load refuses for a fault near its end is refused here
// too). The surface stays the decoder's. Rows come in order, but an interlaced picture's
// each when its last pass has come (odd rows first), and of those only the pixels that
// pixels (may be null: all) says are read are set; a row none of whose pixels are read
// does not come.
struct PngRowSink {
    void* context;
    bool (*start)(void* context, SDL_Surface* row, int height);
    bool (*row)(void* context, int y, SDL_Surface* row);
    JpegPixels (*pixels)(void* context, int y);
};

enum class PngRows {
    decoded,   // every row was decoded without a libpng error
    declined,  // not a PNG, or start said no
    failed,    // a libpng error, or a row wider than SDL makes a surface: IMG_Load fails too
};

// Decodes the PNG in the open file fd, read from its start with pread (the descriptor's
// offset is left alone), row by row into sink. Prints nothing.
PngRows readPngRows(int fd, const PngRowSink& sink);

#endif
