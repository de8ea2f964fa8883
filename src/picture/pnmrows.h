// A PBM, PGM or PPM picture (ascii or binary) decoded one row at a time, read exactly as
// SDL_image's reader reads it.
#ifndef DOVA_PNMROWS_H
#define DOVA_PNMROWS_H

#include "jpegrows.h"

#include <SDL.h>

// What the decoder asks of its caller: start learns the size and says whether to go on;
// pixels (may be null: all) says which of row y's pixels row reads; row gets each row in
// turn as 8-bit red, green, blue triples, the colours of IMG_Load's surface (a PGM's grey
// levels, a PBM's white and black), of which only the pixels read are set. The rows' memory
// stays the decoder's.
struct PnmRowSink {
    void* context;
    bool (*start)(void* context, int width, int height);
    JpegPixels (*pixels)(void* context, int y);
    void (*row)(void* context, int y, const Uint8* rgb);
};

enum class PnmRows {
    decoded,   // IMG_Load gives this picture
    declined,  // not a PNM to IMG_Load, or start said no
    failed,    // IMG_Load gives none (a bad header, a cut binary file, a size SDL refuses)
};

// Decodes the PNM in the open file fd from its start with pread, row by row into sink; every
// row is read before the result is known (a cut file fails at its end, as IMG_Load does).
PnmRows readPnmRows(int fd, const PnmRowSink& sink);

#endif
