// An uncompressed 24-bit BMP decoded one row at a time, read as SDL_image's reader reads it.
#ifndef DOVA_BMPROWS_H
#define DOVA_BMPROWS_H

#include "rgbrows.h"

// Decodes the BMP in the open file fd with pread, row by row into sink, in the file's order
// (the last row first, unless the height is negative); every row is read before the result
// is known (a cut file fails, as IMG_Load fails it). Declined: not a BMP, or one of another
// depth or compression, or with a header cut short or a size SDL refuses, all of which
// IMG_Load decides.
RgbRows readBmpRows(int fd, const RgbRowSink& sink);

#endif
