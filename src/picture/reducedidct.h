// libjpeg's inverse transforms to 1x1, 2x2, 4x4 and 8x8 samples (jidctred.c, and jidctint.c's
// accurate integer one), in its own arithmetic and widths, so that the samples are libjpeg's
// own, even for the huge coefficients of damaged data.
#ifndef DOVA_REDUCEDIDCT_H
#define DOVA_REDUCEDIDCT_H

#include <cstdint>

// The side x side samples of the block coefficients (64, natural order) with multipliers
// quant (natural order), row y at out + y * stride. side is 1, 2, 4 or 8.
void inverseTransform(int side, const int16_t* coefficients, const int32_t* quant, uint8_t* out, int stride);

// The same for a block whose non-zero AC coefficients are those of nonZero (bit k: zigzag
// position k): one whose transform reads none of them is a flat block, its value found without
// the transform (and the same: libjpeg's own shortcuts for zero columns and rows give it).
void inverseTransform(int side, const int16_t* coefficients, uint64_t nonZero, const int32_t* quant, uint8_t* out,
                      int stride);

#endif
