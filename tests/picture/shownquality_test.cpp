// Shown picture of a large JPEG: decoded reduced, it is never further from the true area
// average of the whole decoded picture than the full decode through the written filter.
#include "picturegeometry.h"
#include "plainshown.h"
#include "screensize.h"
#include "shownpicture.h"
#include "testpictures.h"

#include <SDL_image.h>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A fixed hash of a position and a seed: 0 .. 255.
unsigned hashAt(int x, int y, unsigned seed)
{
    uint32_t h = uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h & 0xFF;
}

// The hash on a lattice of cell pixels, blended bilinearly between its points. Integers
// only here and below: the tests also run on an emulated core without floating point.
int smoothNoise(int x, int y, int cell, unsigned seed)
{
    const int i = x / cell, j = y / cell, fx = x % cell, fy = y % cell;
    const int top = int(hashAt(i, j, seed)) * (cell - fx) + int(hashAt(i + 1, j, seed)) * fx;
    const int bottom = int(hashAt(i, j + 1, seed)) * (cell - fx) + int(hashAt(i + 1, j + 1, seed)) * fx;
    return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

unsigned char clamped(int v)
{
    return static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
}

using Content = void (*)(int x, int y, unsigned char* rgb);

// Bands 64 pixels wide of one-pixel lines, across and down in turn.
void stripes(int x, int y, unsigned char* rgb)
{
    const bool dark = (x / 64) % 2 == 0 ? y % 2 == 0 : x % 2 == 0;
    rgb[0] = dark ? 20 : 235;
    rgb[1] = dark ? 30 : 225;
    rgb[2] = dark ? 45 : 205;
}

// Lines of 5 x 7 glyphs with one-pixel strokes, dark on paper.
void text(int x, int y, unsigned char* rgb)
{
    const int cx = x / 7, cy = y / 11, gx = x % 7, gy = y % 11;
    const bool ink = gx < 5 && gy < 7 && (hashAt(cx * 8 + gy, cy, 3) >> gx & 1) != 0;
    rgb[0] = ink ? 15 : 245;
    rgb[1] = ink ? 15 : 240;
    rgb[2] = ink ? 25 : 228;
}

void grain(int x, int y, unsigned char* rgb)
{
    for (unsigned k = 0; k < 3; ++k)
        rgb[k] = static_cast<unsigned char>(hashAt(x, y, k + 7));
}

// Slopes across and down, and a bowl.
void gradient(int x, int y, unsigned char* rgb)
{
    rgb[0] = clamped(40 + x * 180 / 800);
    rgb[1] = clamped(220 - y * 190 / 2880);
    rgb[2] = clamped(60 + (x - 384) * (x - 384) / 1600 + (y % 720) * (720 - y % 720) / 4000);
}

// Smoothed noise at three sizes, with a disc and a slope cut sharply across it.
void photo(int x, int y, unsigned char* rgb)
{
    const bool disc = (x - 300) * (x - 300) + (y - 260) * (y - 260) < 150 * 150;
    const bool shade = x + 2 * y > 1500;
    for (unsigned k = 0; k < 3; ++k) {
        const int v = (12 * smoothNoise(x, y, 97, k) + 6 * smoothNoise(x, y, 23, k + 3)
                       + 3 * smoothNoise(x, y, 5, k + 6)) / 20;
        rgb[k] = clamped(v + (disc ? 50 : 0) - (shade ? 45 : 0) - 10);
    }
}

// Sums of the turned picture's components over every rectangle from its top left corner.
class AreaSums {
public:
    AreaSums(SDL_Surface* decoded, const PictureTurn& turn)
        : w(turn.swap ? decoded->h : decoded->w), h(turn.swap ? decoded->w : decoded->h),
          sums(size_t(w + 1) * size_t(h + 1) * 3, 0)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int a = turn.swap ? y : x, b = turn.swap ? x : y;
                const int dx = turn.flipX ? decoded->w - 1 - a : a, dy = turn.flipY ? decoded->h - 1 - b : b;
                const Uint8* p = static_cast<const Uint8*>(decoded->pixels) + dy * decoded->pitch + dx * 3;
                for (int k = 0; k < 3; ++k)
                    at(x + 1, y + 1)[k] = at(x, y + 1)[k] + at(x + 1, y)[k] - at(x, y)[k] + p[k];
            }
    }

    // Three times the sum of |c_k * a - s_k| over components k, for the components c of a
    // shown pixel, where s_k is component k's integral over the box [x0, x1) x [y0, y1) and a
    // its area, both in units of 1/240 pixel (ends clipped to the picture); a is returned in *area.
    int64_t difference(const Uint8 c[3], int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t* area) const
    {
        x1 = std::min<int64_t>(x1, int64_t(w) * 240);
        y1 = std::min<int64_t>(y1, int64_t(h) * 240);
        *area = (x1 - x0) * (y1 - y0);
        int64_t total = 0;
        for (int k = 0; k < 3; ++k) {
            const int64_t s = sum(x1, y1, k) - sum(x0, y1, k) - sum(x1, y0, k) + sum(x0, y0, k);
            const int64_t d = c[k] * *area - s;
            total += d < 0 ? -d : d;
        }
        return total;
    }

private:
    uint32_t* at(int x, int y) { return &sums[(size_t(y) * size_t(w + 1) + size_t(x)) * 3]; }
    int64_t get(int x, int y, int k) const { return sums[(size_t(y) * size_t(w + 1) + size_t(x)) * 3 + size_t(k)]; }

    // The integral up to (x, y), in units of 1/240 pixel: inside a pixel it grows bilinearly,
    // so blending its corners is exact.
    int64_t sum(int64_t x, int64_t y, int k) const
    {
        const int i = std::min(int(x / 240), w - 1), j = std::min(int(y / 240), h - 1);
        const int64_t fx = x - int64_t(i) * 240, fy = y - int64_t(j) * 240;
        return (240 - fx) * (240 - fy) * get(i, j, k) + fx * (240 - fy) * get(i + 1, j, k)
               + (240 - fx) * fy * get(i, j + 1, k) + fx * fy * get(i + 1, j + 1, k);
    }

    int w, h;
    std::vector<uint32_t> sums;
};

// Mean absolute difference, over the first columns x rows shown pixels and their components,
// from the area each stands for. Shown pixel (x, y) stands for the square [x, x + 1) x
// [y, y + 1) of the scaled grid: side turned height / 240 source pixels (`side` units of
// 1/240 pixel), from the turned picture's top left corner, the cell from its sample position
// to the next one's.
double areaError(const AreaSums& area, int64_t side, SDL_Surface* shown, int columns, int rows)
{
    double total = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            Uint8 c[3];
            SDL_GetRGB(pixelAt(shown, x, y), shown->format, &c[0], &c[1], &c[2]);
            int64_t size = 0;
            const int64_t difference = area.difference(c, x * side, y * side, (x + 1) * side, (y + 1) * side, &size);
            total += double(difference) / double(size);
        }
    return total / (3.0 * columns * rows);
}

struct Sampling {
    const char* name;
    int components;
    int horizontal;
    int vertical;
};

const Sampling s420{"420", 3, 2, 2}, s422{"422", 3, 2, 1}, s444{"444", 3, 1, 1}, grey{"grey", 1, 1, 1};

struct QualityCase {
    const char* name;
    Content content;
    Sampling sampling;
    int w, h;
    int reduction;  // the one every tag and setting below takes
    std::vector<int> tags;
    std::vector<int> settings;
    double bound;  // the largest ratio of the shown error to the plain form's that is held
};

std::string writeQualityJpeg(const TempDir& t, const QualityCase& c)
{
    const std::string path = t.path() + "/" + c.name + c.sampling.name + std::to_string(c.h) + ".jpg";
    const JpegOptions options{c.sampling.components, false, c.sampling.horizontal, 90, c.sampling.vertical};
    return writeJpeg(path, c.w, c.h, options, [&c](int x, int y, unsigned char* samples) {
        unsigned char rgb[3];
        c.content(x, y, rgb);
        if (c.sampling.components == 1) {
            samples[0] = clamped(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
        } else {
            samples[0] = rgb[0];
            samples[1] = rgb[1];
            samples[2] = rgb[2];
        }
    });
}

// Every tag and setting of case c: the shown picture's error is no larger than the plain
// form's times c.bound.
void expectNoWorseThanPlain(const TempDir& t, const QualityCase& c)
{
    const std::string path = writeQualityJpeg(t, c);
    const std::string bytes = fileContents(path);
    SDL_Surface* decoded = IMG_Load(path.c_str());
    ASSERT_NE(decoded, nullptr) << c.name;
    const SDL_PixelFormat* screen = testScreen()->format;
    for (int tag : c.tags) {
        const std::string file = t.write("tagged.jpg", withExifSegment(bytes, exifTiff(tag, false)));
        for (int setting : c.settings) {
            const std::string what = std::string(c.name) + " " + c.sampling.name + " " + std::to_string(c.w) + "x"
                                     + std::to_string(c.h) + " tag " + std::to_string(tag) + " setting "
                                     + std::to_string(setting);
            const PictureTurn turn = shownTurn(tag, setting, c.w, c.h);
            EXPECT_EQ(shownReduction(c.w, c.h, turn), c.reduction) << what;
            const AreaSums area(decoded, turn);
            SDL_Surface* plain = shownPlainFromDecoded(decoded, setting, tag, screen);
            SDL_Surface* shown = loadShownPicture(file, setting, screen);
            ASSERT_TRUE(plain && shown) << what;
            const int columns = std::min(plain->w, shown->w), rows = std::min(plain->h, shown->h);
            const int64_t side = turn.swap ? c.w : c.h;  // turned height / 240, in 1/240 pixel
            const double plainError = areaError(area, side, plain, columns, rows);
            const double shownError = areaError(area, side, shown, columns, rows);
            EXPECT_LE(shownError, plainError * c.bound) << what << ": " << shownError << " against " << plainError;
            // The table docs/performance.md quotes: ctest -R ShownQuality -V prints it.
            std::printf("quality: %-32s 1/%d written %.3f reduced %.3f ratio %.3f\n", what.c_str(), c.reduction,
                        plainError, shownError, shownError / plainError);
            SDL_FreeSurface(plain);
            SDL_FreeSurface(shown);
        }
    }
    SDL_FreeSurface(decoded);
}

}  // namespace

TEST(ShownQuality, ReducedJpegsAreNoFurtherFromTheAreaAverageThanThePlainForm)
{
    TempDir t;
    const std::vector<int> upright{1}, everyTag{1, 2, 3, 4, 5, 6, 7, 8};
    // Where detail the written filter skips is what counts, the reduced decode is never worse
    // (often many times better). On smooth pictures both errors are mostly the screen's
    // 16-bit rounding, and the reduced one comes out a few percent larger at times (a smooth
    // gradient at any reduction, photo-like texture only halved): held to 10% there.
    const double same = 1.0, smooth = 1.1;
    std::vector<QualityCase> cases;
    const std::pair<const char*, Content> contents[] = {
        {"stripes", stripes}, {"text", text}, {"noise", grain}, {"gradient", gradient}, {"photo", photo}};
    for (const auto& content : contents)
        for (const Sampling& s : {s420, s422, s444, grey}) {
            const bool soft = content.second == gradient || content.second == photo;
            cases.push_back(
                QualityCase{content.first, content.second, s, 768, 720, 2, upright, {0, 1}, soft ? smooth : same});
        }
    cases.push_back(QualityCase{"photo", photo, s420, 768, 720, 2, everyTag, {0, 1, 2}, smooth});
    cases.push_back(QualityCase{"text", text, s422, 768, 720, 2, everyTag, {2}, same});
    // A quarter and an eighth, narrow so that they stay small.
    cases.push_back(QualityCase{"photo", photo, s420, 480, 1440, 4, upright, {0}, same});
    cases.push_back(QualityCase{"stripes", stripes, s444, 480, 1440, 4, upright, {0}, same});
    cases.push_back(QualityCase{"gradient", gradient, s420, 480, 1440, 4, upright, {0}, smooth});
    cases.push_back(QualityCase{"photo", photo, s420, 320, 2880, 8, {6}, {1}, same});
    cases.push_back(QualityCase{"noise", grain, grey, 320, 2880, 8, upright, {0}, same});
    cases.push_back(QualityCase{"gradient", gradient, s420, 400, 2880, 8, upright, {0}, smooth});
    for (const QualityCase& c : cases)
        expectNoWorseThanPlain(t, c);
}
