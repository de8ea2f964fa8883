// The inverse transforms of jidctred.c and jidctint.c (islow), term for term, zero-column and
// zero-row shortcuts included: they give the same samples, and libjpeg takes them too.
#include "reducedidct.h"

#include <initializer_list>

namespace {

// libjpeg's sums are longs (JLONG): 32 bits on the handheld, where they wrap, 64 here. Sums kept
// in an unsigned long wrap the same way without signed overflow.
using u32 = unsigned long;

struct RangeLimit {
    uint8_t at[1024];
};

// prepare_range_limit_table's post-transform part: a sample offset by 128, clamped, with the
// wrap-around libjpeg's table gives to values far out of range.
constexpr RangeLimit makeLimit()
{
    RangeLimit r{};
    for (int v = 0; v < 1024; ++v)
        r.at[v] = static_cast<uint8_t>(v < 128 ? v + 128 : v < 512 ? 255 : v < 896 ? 0 : v - 896);
    return r;
}

constexpr RangeLimit kLimit = makeLimit();

constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The AC positions (zigzag bits) a transform reads of rows and columns `used` (a bit each).
constexpr uint64_t readMask(int used)
{
    uint64_t mask = 0;
    for (int k = 1; k < 64; ++k)
        if ((used >> (kZigzag[k] / 8) & 1) && (used >> (kZigzag[k] % 8) & 1))
            mask |= uint64_t{1} << k;
    return mask;
}

// Rows and columns 0-1-3-5-7 for 2x2, all but 4 for 4x4.
constexpr uint64_t kRead2 = readMask(0xAB), kRead4 = readMask(0xEF);

inline uint8_t limited(int v)
{
    return kLimit.at[v & 1023];
}

// DESCALE: a rounding shift right of a sum, kept to an int as libjpeg keeps it.
inline int descale(u32 x, int n)
{
    return static_cast<int>(static_cast<long>(x + (u32{1} << (n - 1))) >> n);
}

inline u32 dequantized(const int16_t* in, const int32_t* q, int i)
{
    return static_cast<u32>(static_cast<long>(in[i] * q[i]));
}

// An int of the work array as libjpeg widens it: (JLONG) wsptr[k].
inline u32 wide(int v)
{
    return static_cast<u32>(static_cast<long>(v));
}

inline u32 times(u32 v, long c)
{
    return v * static_cast<u32>(c);
}

void idct1(const int16_t* in, const int32_t* q, uint8_t* out, int)
{
    out[0] = limited(descale(dequantized(in, q, 0), 3));
}

// The odd part of jpeg_idct_2x2, for one column (step 8) or row (step 1) of values.
inline u32 odd2(u32 v1, u32 v3, u32 v5, u32 v7)
{
    return times(v7, -5906) + times(v5, 6967) + times(v3, -10426) + times(v1, 29692);
}

void idct2(const int16_t* in, const int32_t* q, uint8_t* out, int stride)
{
    int ws[16];
    for (int c : {0, 1, 3, 5, 7}) {
        const int16_t* p = in + c;
        const int32_t* m = q + c;
        if (p[8] == 0 && p[24] == 0 && p[40] == 0 && p[56] == 0) {
            ws[c] = ws[8 + c] = static_cast<int>(static_cast<long>(dequantized(p, m, 0) << 2));
            continue;
        }
        const u32 even = dequantized(p, m, 0) << 15;
        const u32 odd = odd2(dequantized(p, m, 8), dequantized(p, m, 24), dequantized(p, m, 40), dequantized(p, m, 56));
        ws[c] = descale(even + odd, 13);
        ws[8 + c] = descale(even - odd, 13);
    }
    for (int r = 0; r < 2; ++r, out += stride) {
        const int* w = ws + 8 * r;
        if (w[1] == 0 && w[3] == 0 && w[5] == 0 && w[7] == 0) {
            out[0] = out[1] = limited(descale(wide(w[0]), 5));
            continue;
        }
        const u32 even = wide(w[0]) << 15;
        const u32 odd = odd2(wide(w[1]), wide(w[3]), wide(w[5]), wide(w[7]));
        out[0] = limited(descale(even + odd, 20));
        out[1] = limited(descale(even - odd, 20));
    }
}

// jpeg_idct_4x4's work on one column or row: values 0, 1, 2, 3, 5, 6, 7 in, the four outputs'
// sums before their final shift out.
inline void sums4(const u32 v[8], u32 sums[4])
{
    const u32 even0 = v[0] << 14;
    const u32 even2 = times(v[2], 15137) + times(v[6], -6270);
    const u32 odd0 = times(v[7], -1730) + times(v[5], 11893) + times(v[3], -17799) + times(v[1], 8697);
    const u32 odd2 = times(v[7], -4176) + times(v[5], -4926) + times(v[3], 7373) + times(v[1], 20995);
    sums[0] = even0 + even2 + odd2;
    sums[3] = even0 + even2 - odd2;
    sums[1] = even0 - even2 + odd0;
    sums[2] = even0 - even2 - odd0;
}

void idct4(const int16_t* in, const int32_t* q, uint8_t* out, int stride)
{
    int ws[32];
    for (int c : {0, 1, 2, 3, 5, 6, 7}) {
        const int16_t* p = in + c;
        if (p[8] == 0 && p[16] == 0 && p[24] == 0 && p[40] == 0 && p[48] == 0 && p[56] == 0) {
            ws[c] = ws[8 + c] = ws[16 + c] = ws[24 + c] = static_cast<int>(static_cast<long>(dequantized(p, q + c, 0) << 2));
            continue;
        }
        u32 v[8], sums[4];
        for (int k = 0; k < 8; ++k)
            v[k] = dequantized(p, q + c, 8 * k);
        sums4(v, sums);
        for (int k = 0; k < 4; ++k)
            ws[8 * k + c] = descale(sums[k], 12);
    }
    for (int r = 0; r < 4; ++r, out += stride) {
        const int* w = ws + 8 * r;
        if (w[1] == 0 && w[2] == 0 && w[3] == 0 && w[5] == 0 && w[6] == 0 && w[7] == 0) {
            out[0] = out[1] = out[2] = out[3] = limited(descale(wide(w[0]), 5));
            continue;
        }
        u32 v[8], sums[4];
        for (int k = 0; k < 8; ++k)
            v[k] = k == 4 ? 0 : wide(w[k]);  // column 4 is never made: never read
        sums4(v, sums);
        for (int k = 0; k < 4; ++k)
            out[k] = limited(descale(sums[k], 19));
    }
}

// jpeg_idct_islow's work on one column or row: v[0 .. 7] in, the sums of outputs 0 .. 7 out.
inline void sums8(const u32 v[8], u32 sums[8])
{
    const u32 z1 = times(v[2] + v[6], 4433);
    const u32 even2 = z1 + times(v[6], -15137), even3 = z1 + times(v[2], 6270);
    const u32 even0 = (v[0] + v[4]) << 13, even1 = (v[0] - v[4]) << 13;
    const u32 t10 = even0 + even3, t13 = even0 - even3, t11 = even1 + even2, t12 = even1 - even2;
    const u32 z5 = times(v[7] + v[3] + v[5] + v[1], 9633);
    const u32 a = times(v[7] + v[1], -7373), b = times(v[5] + v[3], -20995);
    const u32 c = times(v[7] + v[3], -16069) + z5, d = times(v[5] + v[1], -3196) + z5;
    const u32 o0 = times(v[7], 2446) + a + c, o1 = times(v[5], 16819) + b + d;
    const u32 o2 = times(v[3], 25172) + b + c, o3 = times(v[1], 12299) + a + d;
    sums[0] = t10 + o3;
    sums[7] = t10 - o3;
    sums[1] = t11 + o2;
    sums[6] = t11 - o2;
    sums[2] = t12 + o1;
    sums[5] = t12 - o1;
    sums[3] = t13 + o0;
    sums[4] = t13 - o0;
}

void idct8(const int16_t* in, const int32_t* q, uint8_t* out, int stride)
{
    int ws[64];
    for (int c = 0; c < 8; ++c) {
        const int16_t* p = in + c;
        if (p[8] == 0 && p[16] == 0 && p[24] == 0 && p[32] == 0 && p[40] == 0 && p[48] == 0 && p[56] == 0) {
            const int dc = static_cast<int>(static_cast<long>(dequantized(p, q + c, 0) << 2));
            for (int k = 0; k < 8; ++k)
                ws[8 * k + c] = dc;
            continue;
        }
        u32 v[8], sums[8];
        for (int k = 0; k < 8; ++k)
            v[k] = dequantized(p, q + c, 8 * k);
        sums8(v, sums);
        for (int k = 0; k < 8; ++k)
            ws[8 * k + c] = descale(sums[k], 11);
    }
    for (int r = 0; r < 8; ++r, out += stride) {
        const int* w = ws + 8 * r;
        if (w[1] == 0 && w[2] == 0 && w[3] == 0 && w[4] == 0 && w[5] == 0 && w[6] == 0 && w[7] == 0) {
            const uint8_t dc = limited(descale(wide(w[0]), 5));
            for (int k = 0; k < 8; ++k)
                out[k] = dc;
            continue;
        }
        u32 v[8], sums[8];
        for (int k = 0; k < 8; ++k)
            v[k] = wide(w[k]);
        sums8(v, sums);
        for (int k = 0; k < 8; ++k)
            out[k] = limited(descale(sums[k], 18));
    }
}

}  // namespace

void inverseTransform(int side, const int16_t* coefficients, uint64_t nonZero, const int32_t* quant, uint8_t* out,
                      int stride)
{
    const uint64_t read = side == 2 ? kRead2 : side == 4 ? kRead4 : ~uint64_t{1};
    if (side == 1 || (nonZero & read) != 0) {
        inverseTransform(side, coefficients, quant, out, stride);
        return;
    }
    const uint8_t flat = limited(descale(wide(static_cast<int>(static_cast<long>(dequantized(coefficients, quant, 0) << 2))), 5));
    for (int y = 0; y < side; ++y, out += stride)
        for (int x = 0; x < side; ++x)
            out[x] = flat;
}

void inverseTransform(int side, const int16_t* coefficients, const int32_t* quant, uint8_t* out, int stride)
{
    using Transform = void (*)(const int16_t*, const int32_t*, uint8_t*, int);
    static const Transform transforms[9] = {nullptr, idct1, idct2, nullptr, idct4, nullptr, nullptr, nullptr, idct8};
    transforms[side](coefficients, quant, out, stride);
}
