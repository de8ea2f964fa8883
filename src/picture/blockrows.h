// The coefficients of a few rows of MCUs, all a progressive JPEG's reader holds of them: each
// component's blocks of the rows in a ring, 64 coefficients a block in natural order.
#ifndef DOVA_BLOCKROWS_H
#define DOVA_BLOCKROWS_H

#include "progressiveframe.h"

#include <cstdint>
#include <cstring>
#include <vector>

class BlockRows {
public:
    // Room for `rows` rows of MCUs of frame.
    BlockRows(const ProgressiveFrame& frame, int rows) : ring(rows)
    {
        for (int c = 0; c < frame.count; ++c) {
            width[c] = frame.comp[c].paddedWidth;
            height[c] = frame.comp[c].v;
            blocks[c].assign(static_cast<size_t>(rows) * height[c] * width[c] * 64, 0);
        }
    }

    // Block column 0 of component c's block row `row` (counted in the whole picture), which
    // must be in the ring.
    int16_t* row(int c, int row)
    {
        const size_t slot = static_cast<size_t>((row / height[c]) % ring) * height[c] + row % height[c];
        return &blocks[c][slot * width[c] * 64];
    }

    // Zeroes MCU row `mcuRow` of every component, as libjpeg's arrays start.
    void clear(int mcuRow, int count)
    {
        for (int c = 0; c < count; ++c)
            memset(row(c, mcuRow * height[c]), 0, sizeof(int16_t) * 64 * width[c] * height[c]);
    }

private:
    int ring;
    int width[3] = {0, 0, 0};
    int height[3] = {0, 0, 0};
    std::vector<int16_t> blocks[3];
};

#endif
