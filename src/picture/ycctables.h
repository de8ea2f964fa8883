// libjpeg's YCbCr to RGB conversion (jdcolor.c's tables and rounding), for the decoders that
// convert pixels themselves and must match its whole rows exactly.
#ifndef DOVA_YCCTABLES_H
#define DOVA_YCCTABLES_H

#include <cstdint>

class YccTables {
public:
    YccTables()
    {
        const int32_t half = 1 << 15;
        for (int i = 0; i < 256; ++i) {
            const int32_t x = i - 128;
            redFromCr[i] = (91881 * x + half) >> 16;   // 1.402 in 16.16, rounded as libjpeg does
            blueFromCb[i] = (116130 * x + half) >> 16;  // 1.772
            greenFromCr[i] = -46802 * x;                // 0.71414
            greenFromCb[i] = -22554 * x + half;         // 0.34414
        }
    }

    // Red, green and blue of luma y and chroma cb, cr into out[0 .. 2].
    void convert(int y, int cb, int cr, uint8_t* out) const
    {
        out[0] = clamped(y + redFromCr[cr]);
        out[1] = clamped(y + ((greenFromCb[cb] + greenFromCr[cr]) >> 16));
        out[2] = clamped(y + blueFromCb[cb]);
    }

private:
    static uint8_t clamped(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

    int32_t redFromCr[256], blueFromCb[256], greenFromCr[256], greenFromCb[256];
};

#endif
