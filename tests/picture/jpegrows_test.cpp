// JPEG rows: baseline, progressive and grey pictures give IMG_Load's surface rows exactly.
#include "jpegrows.h"
#include "testpictures.h"

#include <SDL_image.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <jpeglib.h>
#include <unistd.h>
#include <vector>

namespace {

struct JpegCase {
    const char* name;
    int components;
    bool progressive;
    int sampling;  // horizontal and vertical factor of the first component
    bool rgbSpace = false;
};

// A w x h JPEG of smooth waves and noise, written by libjpeg at quality 85.
std::string writeJpeg(const TempDir& t, const JpegCase& c, int w, int h)
{
    const std::string path = t.path() + "/" + c.name + std::to_string(w) + ".jpg";
    return writeJpeg(path, w, h, JpegOptions{c.components, c.progressive, c.sampling, 85, 0, c.rgbSpace},
                     [&c](int x, int y, unsigned char* samples) {
                         for (int k = 0; k < c.components; ++k) {
                             const size_t i = size_t(x) * size_t(c.components) + size_t(k);
                             samples[k] = JSAMPLE((i * 3 + size_t(y) * 5) / 4 + size_t(rand() & 15));
                         }
                     });
}

struct Recorded {
    SDL_Surface* image;  // IMG_Load's 24-bit surface, the reference
    int rows;
    int differing;
    bool sized;
};

bool startRows(void* context, int width, int height)
{
    Recorded* r = static_cast<Recorded*>(context);
    r->sized = width == r->image->w && height == r->image->h;
    return r->sized;
}

// IMG_Load's surface holds red, green, blue in that byte order on either endianness.
bool takeRow(void* context, int y, const Uint8* rgb)
{
    Recorded* r = static_cast<Recorded*>(context);
    const Uint8* expected = static_cast<const Uint8*>(r->image->pixels) + y * r->image->pitch;
    r->differing += y != r->rows || memcmp(rgb, expected, size_t(r->image->w) * 3) != 0;
    ++r->rows;
    return true;
}

// Asks for a few leading pixels of each row and every third one past them, last first, and
// compares just those with IMG_Load's row.
struct Picking {
    Recorded recorded;
    std::vector<int> picked;
};

int leadingOf(int y) { return y % 5; }

JpegPixels pickPixels(void* context, int y)
{
    Picking* p = static_cast<Picking*>(context);
    p->picked.clear();
    for (int x = p->recorded.image->w - 1 - y % 3; x >= leadingOf(y); x -= 3)
        p->picked.push_back(x);
    return JpegPixels{leadingOf(y), p->picked.data(), static_cast<int>(p->picked.size())};
}

bool startPicking(void* context, int width, int height)
{
    return startRows(&static_cast<Picking*>(context)->recorded, width, height);
}

bool takePicked(void* context, int y, const Uint8* rgb)
{
    Picking* p = static_cast<Picking*>(context);
    Recorded& r = p->recorded;
    const Uint8* expected = static_cast<const Uint8*>(r.image->pixels) + y * r.image->pitch;
    bool same = y == r.rows && memcmp(rgb, expected, size_t(std::min(leadingOf(y), r.image->w)) * 3) == 0;
    for (int x : p->picked)
        same = same && memcmp(rgb + 3 * x, expected + 3 * x, 3) == 0;
    r.differing += !same;
    ++r.rows;
    return true;
}

}  // namespace

TEST(JpegRows, PickedPixelsAreConvertedAsInTheWholeRow)
{
    TempDir t;
    srand(8);
    // YCbCr at three samplings and grey take the picker; a picture stored as RGB is converted whole.
    const JpegCase cases[] = {
        {"baseline420", 3, false, 2}, {"baseline444", 3, false, 1}, {"progressive420", 3, true, 2},
        {"grey", 1, false, 1}, {"rgb", 3, false, 1, true},
    };
    for (const JpegCase& c : cases)
        for (const auto& size : {std::make_pair(1, 1), std::make_pair(17, 9), std::make_pair(333, 251)}) {
            const std::string path = writeJpeg(t, c, size.first, size.second);
            Picking p{Recorded{IMG_Load(path.c_str()), 0, 0, false}, {}};
            ASSERT_NE(p.recorded.image, nullptr) << path;
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            const JpegRowSink sink{&p, nullptr, startPicking, pickPixels, takePicked};
            EXPECT_EQ(readJpegRows(fd, sink), JpegRows::decoded) << path;
            close(fd);
            EXPECT_EQ(p.recorded.rows, size.second) << path;
            EXPECT_EQ(p.recorded.differing, 0) << path;
            SDL_FreeSurface(p.recorded.image);
        }
}

TEST(JpegRows, BaselineProgressiveAndGreyRowsAreImgLoadsRows)
{
    TempDir t;
    srand(5);
    const JpegCase cases[] = {
        {"baseline", 3, false, 2}, {"progressive", 3, true, 2}, {"progressive444", 3, true, 1},
        {"progressivegrey", 1, true, 1}, {"grey", 1, false, 1},
    };
    for (const JpegCase& c : cases)
        for (const auto& size : {std::make_pair(1, 1), std::make_pair(17, 9), std::make_pair(333, 251)}) {
            const std::string path = writeJpeg(t, c, size.first, size.second);
            const std::string what = path;
            Recorded r{IMG_Load(path.c_str()), 0, 0, false};
            ASSERT_NE(r.image, nullptr) << what;
            ASSERT_EQ(r.image->format->BytesPerPixel, 3) << what;
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(readJpegRows(fd, JpegRowSink{&r, nullptr, startRows, nullptr, takeRow}), JpegRows::decoded) << what;
            close(fd);
            EXPECT_TRUE(r.sized) << what;
            EXPECT_EQ(r.rows, size.second) << what;
            EXPECT_EQ(r.differing, 0) << what;
            SDL_FreeSurface(r.image);
        }
}
