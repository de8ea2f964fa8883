// Block smoothing as decompress_smooth_data does it: its kernels as tables of weights on the
// 25 DCs around a block (DC01 .. DC25 row by row, the block's own the 13th), its rounding and
// its clamps, and its way of sliding along a row of DCs at the picture's edges.
#include "blocksmoothing.h"

#include "reducedidct.h"

#include <cstring>

namespace {

struct Kernel {
    int position;  // natural order; 0: the DC
    int bit;       // coef_bits index that says whether to estimate it
    int16_t withDc[25];  // when the DC is estimated too (no AC data at all)
    int16_t alone[25];   // otherwise (all 0: not estimated then)
};

const Kernel kKernels[10] = {
    {1, 1, {-1, -1, 0, 1, 1, -3, 13, 0, -13, 3, -3, 38, 0, -38, 3, -3, 13, 0, -13, 3, -1, -1, 0, 1, 1},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -7, 50, 0, -50, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {8, 2, {-1, -3, -3, -3, -1, -1, 13, 38, 13, -1, 0, 0, 0, 0, 0, 1, -13, -38, -13, 1, 1, 3, 3, 3, 1},
     {0, 0, -7, 0, 0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 0, 0, -50, 0, 0, 0, 0, 7, 0, 0}},
    {16, 3, {0, 0, 1, 0, 0, 0, 2, 7, 2, 0, 0, -5, -14, -5, 0, 0, 2, 7, 2, 0, 0, 0, 1, 0, 0},
     {0, 0, -1, 0, 0, 0, 0, 13, 0, 0, 0, 0, -24, 0, 0, 0, 0, 13, 0, 0, 0, 0, -1, 0, 0}},
    {9, 4, {-1, 0, 0, 0, 1, 0, 9, 0, -9, 0, 0, 0, 0, 0, 0, 0, -9, 0, 9, 0, 1, 0, 0, 0, -1},
     {0, -1, 0, 1, 0, -1, 10, 0, -10, 1, 0, 0, 0, 0, 0, 1, -10, 0, 10, -1, 0, 1, 0, -1, 0}},
    {2, 5, {0, 0, 0, 0, 0, 0, 2, -5, 2, 0, 1, 7, -14, 7, 1, 0, 2, -5, 2, 0, 0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1, 13, -24, 13, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {3, 6, {0, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, 2, 0, -2, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0}, {}},
    {10, 7, {0, 0, 0, 0, 0, 0, 1, -3, 1, 0, 0, 0, 0, 0, 0, 0, -1, 3, -1, 0, 0, 0, 0, 0, 0}, {}},
    {17, 8, {0, 0, 0, 0, 0, 0, 1, 0, -1, 0, 0, -3, 0, 3, 0, 0, 1, 0, -1, 0, 0, 0, 0, 0, 0}, {}},
    {24, 9, {0, 0, 0, 0, 0, 0, 1, 2, 1, 0, 0, 0, 0, 0, 0, 0, -1, -2, -1, 0, 0, 0, 0, 0, 0}, {}},
    {0, 0, {-2, -6, -8, -6, -2, -6, 6, 42, 6, -6, -8, 42, 152, 42, -8, -6, 6, 42, 6, -6, -2, -6, -8, -6, -2}, {}},
};

// ((q << 7) + |num|) / (q << 8), signed as num, in libjpeg's longs (JLONG): they wrap on the
// handheld for the huge DCs of damaged data, here they do not; unsigned sums wrap as they do.
int rounded(unsigned long num, long q)
{
    const bool negative = static_cast<long>(num) < 0;
    const unsigned long half = static_cast<unsigned long>(q) << 7;
    const long top = static_cast<long>(negative ? half - num : half + num);
    const long quotient = top / (q << 8);
    return static_cast<int>(negative ? -quotient : quotient);
}

// An estimate of kernel k's coefficient; Al > 0 caps its magnitude below the bit still to come.
int estimate(const Kernel& k, bool withDc, const int dc[25], const int32_t* quant, int al)
{
    const int16_t* weights = withDc ? k.withDc : k.alone;
    unsigned long sum = 0;
    for (int i = 0; i < 25; ++i)
        sum += static_cast<unsigned long>(static_cast<long>(weights[i] * dc[i]));
    int pred = rounded(static_cast<unsigned long>(static_cast<long>(quant[0])) * sum, quant[k.position]);
    if (al > 0 && pred >= (1 << al))
        pred = (1 << al) - 1;
    if (al > 0 && pred <= -(1 << al))
        pred = -((1 << al) - 1);
    return pred;
}

// The block with libjpeg's estimates in place of what is not yet known.
void smoothed(const int16_t* block, const int dc[25], const int bits[10], const int32_t* quant, int16_t* out)
{
    memcpy(out, block, 64 * sizeof(int16_t));
    bool withDc = true;
    for (int k = 1; k < 10; ++k)
        withDc = withDc && bits[k] == -1;
    for (int i = 0; i < 9 && (i < 5 || withDc); ++i) {
        const Kernel& k = kKernels[i];
        if (bits[k.bit] != 0 && out[k.position] == 0)
            out[k.position] = static_cast<int16_t>(estimate(k, withDc, dc, quant, bits[k.bit]));
    }
    if (withDc)
        out[0] = static_cast<int16_t>(estimate(kKernels[9], true, dc, quant, 0));
}

}  // namespace

void smoothRow(const int16_t* const rows[5], int width, int count, const int bits[10], const int32_t* quant,
               int side, uint8_t* out, int stride)
{
    int dc[25];
    for (int r = 0; r < 5; ++r)
        for (int i = 0; i < 5; ++i)
            dc[5 * r + i] = rows[r][0];
    const int last = width - 1;
    int16_t work[64];
    for (int b = 0; b < count; ++b) {
        for (int r = 0; r < 5; ++r) {
            if (b == 0 && b < last)
                dc[5 * r + 3] = rows[r][64];
            if (b + 1 < last)
                dc[5 * r + 4] = rows[r][64 * (b + 2)];
        }
        smoothed(rows[2] + 64 * b, dc, bits, quant, work);
        inverseTransform(side, work, quant, out + side * b, stride);
        for (int r = 0; r < 5; ++r)
            memmove(&dc[5 * r], &dc[5 * r + 1], 4 * sizeof(int));
    }
}
