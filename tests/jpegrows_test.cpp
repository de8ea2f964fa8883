// JPEG rows: baseline, progressive and grey pictures give IMG_Load's surface rows exactly.
#include "jpegrows.h"
#include "testpictures.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <cstdlib>
#include <jpeglib.h>
#include <unistd.h>
#include <vector>

namespace {

// With sampling 2 the colour components are stored at half resolution both ways and must be scaled
// up when decoded; with 1 they have full resolution.
struct JpegCase {
    const char* name;
    int components;
    bool progressive;
    int sampling;  // horizontal and vertical factor of the first component
};

// A w x h JPEG of smooth waves and noise, written by libjpeg at quality 85.
std::string writeJpeg(const TempDir& t, const JpegCase& c, int w, int h)
{
    const std::string path = t.path() + "/" + c.name + std::to_string(w) + ".jpg";
    return writeJpeg(path, w, h, JpegOptions{c.components, c.progressive, c.sampling, 85, 0},
                     [&c](int x, int y, unsigned char* samples) {
                         for (int k = 0; k < c.components; ++k) {
                             const size_t i = size_t(x) * size_t(c.components) + size_t(k);
                             samples[k] = JSAMPLE((i * 3 + size_t(y) * 5) / 4 + size_t(rand() & 15));
                         }
                     });
}

// Shared by both callbacks through the context pointer. The row count doubles as the number of the
// row expected next.
struct Recorded {
    SDL_Surface* image;  // IMG_Load's 24-bit surface, the reference
    int rows;
    int differing;
    bool sized;
};

bool startRows(void* context, int width, int height)
{
    Recorded* r = static_cast<Recorded*>(context);
    // takeRow measures its comparison by the reference's width and pitch, so rows of another size
    // must be refused here.
    r->sized = width == r->image->w && height == r->image->h;
    return r->sized;
}

// IMG_Load's surface holds red, green, blue in that byte order on either endianness.
bool takeRow(void* context, int y, const Uint8* rgb)
{
    Recorded* r = static_cast<Recorded*>(context);
    // Rows are found by pitch but compared over width * 3 bytes: at width 17 that is 51 bytes, and
    // the padding that may follow has no defined content.
    const Uint8* expected = static_cast<const Uint8*>(r->image->pixels) + y * r->image->pitch;
    // A row counts as differing if it comes out of order or if its bytes differ, so a skipped row
    // also marks the ones after it.
    r->differing += y != r->rows || memcmp(rgb, expected, size_t(r->image->w) * 3) != 0;
    ++r->rows;
    return true;
}

}  // namespace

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
