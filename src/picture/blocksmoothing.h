// libjpeg's block smoothing of a progressive picture that stops short of full precision (a cut
// file, say): the first AC coefficients still unknown, and with no AC data at all the DC too,
// estimated from the DCs of the 5x5 blocks around (jdcoefct.c's decompress_smooth_data).
#ifndef DOVA_BLOCKSMOOTHING_H
#define DOVA_BLOCKSMOOTHING_H

#include <cstdint>

// Smooths and transforms the first `count` blocks of a row of `width` blocks of a component.
// rows[0 .. 4]: block 0 of the block rows two above to two below, as libjpeg picks them at the
// picture's edges. bits: coef_bits[0 .. 9] as libjpeg latched them for this row. The blocks'
// samples (side x side each, side 1, 2, 4 or 8) go to out, row y at out + y * stride, block b
// at column b * side.
void smoothRow(const int16_t* const rows[5], int width, int count, const int bits[10], const int32_t* quant,
               int side, uint8_t* out, int stride);

#endif
