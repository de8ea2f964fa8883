// A PBM, PGM or PPM picture (ascii or binary) decoded one row at a time, read exactly as
// SDL_image's reader reads it.
#ifndef DOVA_PNMROWS_H
#define DOVA_PNMROWS_H

#include "rgbrows.h"

// Decodes the PNM in the open file fd from its start with pread, row by row into sink; every
// row is read before the result is known (a cut file fails at its end, as IMG_Load does).
// Declined: not a PNM; failed: a bad header, a cut binary file, a size SDL refuses.
RgbRows readPnmRows(int fd, const RgbRowSink& sink);

#endif
