// Picture geometry: the scaler's size arithmetic and its 16.16 grid.
#include "picturegeometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST(ScaledSize, TruncatesTheFixedPointProductAndRefusesImpossibleSizes)
{
    struct Case {
        int w, h;
        double zoom;
        bool valid;
        int expectW, expectH;
    };
    const double nan = std::nan(""), inf = HUGE_VAL;
    for (const Case& c : {Case{640, 480, 240.0 / 480, true, 320, 240},
                          Case{137, 103, 240.0 / 103, true, 319, 239},
                          Case{480, 640, 240.0 / 640, true, 180, 240},
                          Case{1, 1, 1.0, true, 1, 1},
                          Case{16383, 2, 1.0, true, 16383, 2},
                          Case{16384, 2, 1.0, false, 0, 0},
                          Case{8, 8, 4096.0, false, 0, 0},
                          Case{640, 480, 0.001, false, 0, 0},
                          Case{640, 480, 0.0, false, 0, 0},
                          Case{640, 480, -0.5, false, 0, 0},
                          Case{640, 480, nan, false, 0, 0},
                          Case{640, 480, inf, false, 0, 0}}) {
        const ScaledSize s = scaledSize(c.w, c.h, c.zoom);
        EXPECT_EQ(s.valid, c.valid) << c.w << "x" << c.h << " zoom " << c.zoom;
        if (c.valid) {
            EXPECT_EQ(s.width, c.expectW) << c.w << "x" << c.h << " zoom " << c.zoom;
            EXPECT_EQ(s.height, c.expectH) << c.w << "x" << c.h << " zoom " << c.zoom;
        }
    }
}

TEST(ScaleGeometry, StepsAndStartAndRefusalOfPositionsBeyond32Bits)
{
    const ScaleGeometry half = scaleGeometry(640, 480, 0.5, 0.0);
    ASSERT_TRUE(half.valid);
    EXPECT_EQ(half.s, 0);
    EXPECT_EQ(half.c, 2 * 65536);
    EXPECT_EQ(half.x0, 0);
    EXPECT_EQ(half.y0, 0);
    const ScaleGeometry odd = scaleGeometry(137, 103, 240.0 / 103, 0.0);
    ASSERT_TRUE(odd.valid);
    EXPECT_EQ(odd.c, 28125);
    EXPECT_EQ(odd.y0, (103 << 15) - 119 * 28125);
    const ScaleGeometry turned = scaleGeometry(100, 100, 1.0, M_PI / 2);
    ASSERT_TRUE(turned.valid);
    EXPECT_EQ(turned.s, 65536);
    EXPECT_EQ(turned.c, 0);
    EXPECT_EQ(turned.x0, (100 << 15) - 50 * 65536);
    EXPECT_EQ(turned.y0, (100 << 15) + 50 * 65536);
    EXPECT_FALSE(scaleGeometry(16000, 60000, 0.004, 0.0).valid);  // steps of 2^24, 64 wide
    EXPECT_FALSE(scaleGeometry(100, 100, 1.0, std::nan("")).valid);
    EXPECT_FALSE(scaleGeometry(100, 100, 0.0, 0.0).valid);
}

// The turned height, rounded up after reduction, must keep 360 rows (1.5 per shown row).
TEST(ShownReduction, StrongestThatKeepsOneAndAHalfDecodedPixelsPerShownPixel)
{
    const PictureTurn upright{false, false, false};
    const PictureTurn turned{true, false, false};
    struct Case {
        int width, height;
        PictureTurn turn;
        int reduction;
    } cases[] = {
        {4000, 3000, upright, 8},  // 375 rows at 1/8
        {4000, 3000, turned, 8},   // 500
        {6000, 4000, upright, 8},
        {3000, 2880, upright, 8},  // exactly 360
        {3000, 2873, upright, 8},  // 359.1 rounds up to 360
        {3000, 2872, upright, 4},  // 359
        {960, 720, upright, 2},
        {960, 719, upright, 2},  // 359.5 rounds up
        {960, 718, upright, 1},
        {640, 480, upright, 1},
        {480, 640, turned, 1},
        {720, 480, turned, 2},     // turned: the width is the height that counts
        {100000, 2, upright, 1},
        {1, 1, upright, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownReduction(c.width, c.height, c.turn), c.reduction) << c.width << "x" << c.height;
}
