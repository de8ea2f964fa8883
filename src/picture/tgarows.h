// An uncompressed 24-bit TGA decoded one row at a time, read as SDL_image's reader reads it.
#ifndef DOVA_TGAROWS_H
#define DOVA_TGAROWS_H

#include "rgbrows.h"

// Decodes the open file fd, whose name ends in ".tga" (SDL_image's TGA reader takes such a
// file first whatever it holds), with pread, row by row into sink in the file's order (the
// last row first unless the header puts the origin at the top). SDL_image reads on past the
// end of the file: the rows it does not reach are black. Declined: a TGA of another form (a
// colour map's indices, grey, 15, 16 or 32 bits, run-length coded, interleaved, right to
// left), a header cut short, or a size SDL refuses, all of which IMG_Load decides.
RgbRows readTgaRows(int fd, const RgbRowSink& sink);

#endif
