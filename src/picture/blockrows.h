// The coefficients of a few rows of MCUs, all a progressive JPEG's reader holds of them: each
// component's blocks of the rows in a ring, 64 coefficients a block in natural order (or the
// DC alone, for a component whose transform reads nothing else), and for a component whose AC
// coefficients are decoded a mask of those not zero, so that a refinement steps from one to
// the next instead of over all 63.
#ifndef DOVA_BLOCKROWS_H
#define DOVA_BLOCKROWS_H

#include "progressiveframe.h"

#include <cstdint>
#include <cstring>
#include <vector>

class BlockRows {
public:
    // Room for `rows` rows of MCUs of frame; ac[c] says whether component c takes AC coefficients.
    BlockRows(const ProgressiveFrame& frame, int rows, const bool ac[3]) : ring(rows), count(frame.count)
    {
        for (int c = 0; c < frame.count; ++c) {
            width[c] = frame.comp[c].paddedWidth;
            height[c] = frame.comp[c].v;
            per[c] = ac[c] ? 64 : 1;
            const size_t blocks = static_cast<size_t>(rows) * height[c] * width[c];
            coefficients[c].assign(blocks * per[c], 0);
            nonZero[c].assign(ac[c] ? blocks : 0, 0);
        }
    }

    // What the rows of a BlockRows(frame, rows, ac) take, in bytes.
    static long long bytesFor(const ProgressiveFrame& frame, int rows, const bool ac[3])
    {
        long long total = 0;
        for (int c = 0; c < frame.count; ++c)
            total += static_cast<long long>(rows) * frame.comp[c].v * frame.comp[c].paddedWidth * (ac[c] ? 64 * 2 + 8 : 2);
        return total;
    }

    // Coefficients kept a block for component c: 64, or 1 (the DC).
    int perBlock(int c) const { return per[c]; }

    // Block column 0 of component c's block row `row` (counted in the whole picture), which
    // must be in the ring.
    int16_t* row(int c, int row) { return &coefficients[c][slot(c, row) * width[c] * per[c]]; }

    // The masks of the same blocks: bit k set where zigzag coefficient k is not zero. Only for a
    // component that takes AC coefficients.
    uint64_t* masks(int c, int row) { return &nonZero[c][slot(c, row) * width[c]]; }

    // Zeroes MCU row `mcuRow`, as libjpeg's arrays start.
    void clear(int mcuRow)
    {
        for (int c = 0; c < count; ++c) {
            const size_t blocks = static_cast<size_t>(width[c]) * height[c];
            memset(row(c, mcuRow * height[c]), 0, sizeof(int16_t) * per[c] * blocks);
            if (!nonZero[c].empty())
                memset(masks(c, mcuRow * height[c]), 0, sizeof(uint64_t) * blocks);
        }
    }

private:
    size_t slot(int c, int row) const
    {
        return static_cast<size_t>((row / height[c]) % ring) * height[c] + row % height[c];
    }

    int ring;
    int count;
    int width[3] = {0, 0, 0};
    int height[3] = {0, 0, 0};
    int per[3] = {1, 1, 1};
    std::vector<int16_t> coefficients[3];
    std::vector<uint64_t> nonZero[3];
};

#endif
