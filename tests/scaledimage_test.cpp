// Scaled picture: decoding and failures, transposition, size arithmetic, the box filter, blits.
#include "exiforientation.h"
#include "scaledimage.h"
#include "shownpicture.h"
#include "sdltools.h"
#include "testsupport.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>
#include <zlib.h>

#include <cstdio>
#include <jpeglib.h>

namespace {

using Paint = std::function<SDL_Color(int x, int y)>;

// A 24-bit BMP painted by paint, so that IMG_Load reads a real file.
std::string writeBmp(const TempDir& t, const std::string& name, int w, int h, const Paint& paint)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const SDL_Color c = paint(x, y);
            Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    const std::string path = t.path() + "/" + name;
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

SDL_Color noise(int, int)
{
    return SDL_Color{Uint8(rand()), Uint8(rand()), Uint8(rand()), 0};
}

// A PNG of 8-bit samples; rows hold the raw samples without the filter byte.
std::string png(int w, int h, int colorType, const std::string& rows, const std::string& extra)
{
    std::string raw;
    const size_t rowBytes = rows.size() / size_t(h);
    for (int y = 0; y < h; ++y)
        raw += '\0' + rows.substr(size_t(y) * rowBytes, rowBytes);
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    const std::string header = be32(uint32_t(w)) + be32(uint32_t(h)) + char(8) + char(colorType)
                               + std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + extra
           + pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

Uint16 mapped(SDL_Surface* s, unsigned r, unsigned g, unsigned b)
{
    return Uint16(SDL_MapRGB(s->format, Uint8(r), Uint8(g), Uint8(b)));
}

// The written filter's average over columns x0..x1, rows y0..y1, with SDL_GetRGB per pixel.
Uint16 plainAverage(SDL_Surface* s, int x0, int y0, int x1, int y1)
{
    unsigned sum[3] = {0, 0, 0}, count = 0;
    for (int y = y1; y >= y0; --y)
        for (int x = x1; x >= x0; --x) {
            Uint8 c[3];
            SDL_GetRGB(pixelAt(s, x, y), s->format, &c[0], &c[1], &c[2]);
            for (int i = 0; i < 3; ++i)
                sum[i] += c[i];
            ++count;
        }
    return count ? mapped(s, sum[0] / count, sum[1] / count, sum[2] / count) : pixelAt(s, x1, y1);
}

// The scaler in its plain form over the first `columns` columns of geometry g: SDL_GetRGB
// per pixel, blocks clipped to the picture and an empty block copying its sample, as
// scale() promises.
SDL_Surface* plainFilter(SDL_Surface* pic, const ScaleGeometry& g, int columns)
{
    SDL_Surface* out = sdlCreateSurface(columns, g.height, 0);
    int prevY = 0;
    for (int y = 0; y < g.height; ++y) {
        int prevX = 0;
        for (int x = 0; x < columns; ++x) {
            const int u = g.x0 + y * g.s + x * g.c, v = g.y0 + y * g.c - x * g.s;
            const int sx = u >> 16, sy = v >> 16;
            Uint16 p = 0;
            if (sx >= 0 && sx < pic->w && sy >= 0 && sy < pic->h)
                p = sx - prevX > 0 || sy - prevY > 0
                        ? plainAverage(pic, std::max(prevX, 0), std::max(prevY, 0), sx, sy)
                        : pixelAt(pic, sx, sy);
            putPixel(out, x, y, p);
            prevX = sx;
            prevY = sy;
        }
    }
    return out;
}

// Checks ScaledImage on pictures made for each test: they are written to a temporary folder,
// loaded in the test screen's format and compared pixel by pixel. The load tests look at
// loadFailed and picture, including what turns and camera tags do to the pixels. The scaling tests
// call scale() and hold scaledPicture against worked averages or against plainFilter, reached
// through this helper, which takes its geometry from scaleGeometry and hands its caller a surface
// to free. The blit test draws on the shared test screen, so it clears that screen wherever
// leftovers could hide a mistake.
SDL_Surface* plainScale(SDL_Surface* pic, double zoom, double angle)
{
    const ScaleGeometry g = scaleGeometry(pic->w, pic->h, zoom, angle);
    return plainFilter(pic, g, g.width);
}

enum class JpegKind { baseline, progressive, grey };

// A JPEG painted by paint, written through libjpeg (quality 90, 2x2 chroma subsampling).
std::string writeJpeg(const TempDir& t, const std::string& name, int w, int h, JpegKind kind,
                      const Paint& paint)
{
    const std::string path = t.path() + "/" + name;
    FILE* out = fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = kind == JpegKind::grey ? 1 : 3;
    cinfo.in_color_space = kind == JpegKind::grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (kind == JpegKind::progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const SDL_Color c = paint(x, y);
            JSAMPLE* p = &row[size_t(x) * size_t(cinfo.input_components)];
            p[0] = c.r;
            if (kind != JpegKind::grey) {
                p[1] = c.g;
                p[2] = c.b;
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    fclose(out);
    return path;
}

// Smooth enough to survive JPEG's quantisation, rough enough that every average counts.
SDL_Color roughGradient(int x, int y)
{
    return SDL_Color{Uint8(x * 7 + (rand() & 31)), Uint8(y * 5 + (rand() & 31)), Uint8((x ^ y) + (rand() & 63)), 0};
}

// Soft colour waves across each other: a decoded JPEG's smooth areas and blurred edges.
SDL_Color waves(int x, int y)
{
    const auto wave = [](double phase) { return Uint8(128 + 127 * std::sin(phase)); };
    return SDL_Color{wave(x * 0.071 + y * 0.023), wave(y * 0.059 - x * 0.031 + 1), wave((x + y) * 0.043 + 2), 0};
}

}  // namespace

TEST(ScaledImageLoad, TurnIsAQuarterTurnWithTheTopEdgeOnTheLeft)
{
    TempDir t;
    srand(7);
    // Noise: every pixel differs from its mirror images, so a reflection cannot pass.
    for (auto [w, h, orientation] : {std::tuple{5, 3, 1}, std::tuple{3, 5, 2}, std::tuple{4, 4, 1}}) {
        const std::string file = writeBmp(t, "p.bmp", w, h, noise);
        ScaledImage plain(file, 0);
        ASSERT_EQ(plain.loadFailed, 0);
        ScaledImage turned(file, orientation);
        ASSERT_EQ(turned.loadFailed, 0);
        ASSERT_EQ(turned.picture->w, h);
        ASSERT_EQ(turned.picture->h, w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(pixelAt(turned.picture, y, w - 1 - x), pixelAt(plain.picture, x, y)) << w << "x" << h;
        // The top left corner goes to the bottom left, the top right one to the top left.
        EXPECT_EQ(pixelAt(turned.picture, 0, w - 1), pixelAt(plain.picture, 0, 0));
        EXPECT_EQ(pixelAt(turned.picture, 0, 0), pixelAt(plain.picture, w - 1, 0));
    }
    ScaledImage plain(t.path() + "/p.bmp", 0);
    EXPECT_EQ(plain.picture->format->BitsPerPixel, 16);
    EXPECT_EQ(plain.picture->format->Rmask, testScreen()->format->Rmask);

    struct Case {
        int w, h, orientation, expectW, expectH;
    };
    for (const Case& c : {Case{480, 640, 2, 640, 480}, Case{640, 480, 2, 640, 480},
                          Case{500, 500, 2, 500, 500}, Case{640, 480, 1, 480, 640},
                          Case{480, 640, 0, 480, 640}, Case{480, 640, 7, 480, 640},
                          Case{480, 640, -1, 480, 640}}) {
        const std::string file = writeBmp(t, "p.bmp", c.w, c.h, [](int x, int y) {
            return SDL_Color{Uint8(x), Uint8(y), 0, 0};
        });
        ScaledImage image(file, c.orientation);
        ASSERT_EQ(image.loadFailed, 0);
        EXPECT_EQ(image.picture->w, c.expectW) << c.w << "x" << c.h << " o" << c.orientation;
        EXPECT_EQ(image.picture->h, c.expectH) << c.w << "x" << c.h << " o" << c.orientation;
        const bool swapped = c.expectW != c.w;
        EXPECT_EQ(pixelAt(image.picture, 7, 3), swapped ? screenRGB(Uint8(c.w - 4), 7, 0) : screenRGB(7, 3, 0));
    }
}

TEST(ScaledImageLoad, TransparentPartsComeOutBlack)
{
    TempDir t;
    // Alpha channel: clear white, opaque red, half-clear white.
    const std::string rgba("\xff\xff\xff\x00\xff\x00\x00\xff\xff\xff\xff\x80", 12);
    t.write("alpha.png", png(3, 1, 6, rgba, ""));
    ScaledImage alpha(t.path() + "/alpha.png", 0);
    ASSERT_EQ(alpha.loadFailed, 0);
    EXPECT_EQ(pixelAt(alpha.picture, 0, 0), 0);
    EXPECT_EQ(pixelAt(alpha.picture, 1, 0), screenRGB(255, 0, 0));
    const SDL_Color half = colorAt(alpha.picture, 2, 0);
    EXPECT_GT(half.r, 100);
    EXPECT_LT(half.r, 160);
    EXPECT_EQ(half.r, half.b);

    // Colour key: palette entry 0 (white) is the one fully clear entry.
    const std::string palette = pngChunk("PLTE", std::string("\xff\xff\xff\xff\x00\x00", 6))
                                + pngChunk("tRNS", std::string("\x00\xff", 2));
    t.write("key.png", png(2, 1, 3, std::string("\x00\x01", 2), palette));
    ScaledImage keyed(t.path() + "/key.png", 0);
    ASSERT_EQ(keyed.loadFailed, 0);
    EXPECT_EQ(pixelAt(keyed.picture, 0, 0), 0);
    EXPECT_EQ(pixelAt(keyed.picture, 1, 0), screenRGB(255, 0, 0));
}

TEST(ScaledImageLoad, UndecodableFilesFailSilentlyAndDrawNothing)
{
    TempDir t;
    const std::string good = png(4, 4, 6, std::string(64, '\x7f'), "");
    t.write("trunc.png", good.substr(0, good.size() - 13));
    t.write("zero.jpg", "");
    t.write("text.png", "not a picture\n");
    t.mkdir("folder.jpg");
    for (const char* name : {"trunc.png", "zero.jpg", "text.png", "folder.jpg",
                             "missing.gif"}) {
        SDL_FillRect(testScreen(), nullptr, 0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        {
            ScaledImage image(t.path() + "/" + name, 0);
            EXPECT_EQ(image.loadFailed, 1) << name;
            EXPECT_EQ(image.picture, nullptr) << name;
            image.scale(0.5, 0.0);
            EXPECT_EQ(image.hasScaledPicture, 0) << name;
            EXPECT_EQ(image.scaledPicture, nullptr) << name;
            image.blit(testScreen(), 3, 3);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << name;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
        EXPECT_EQ(pixelAt(testScreen(), 3, 3), 0) << name;
    }
}

TEST(ScaledImageLoad, PngCutAnywhereFailsInsteadOfHanging)
{
    TempDir t;
    // An ancillary chunk ahead of the pixels: a cut inside it makes a reader that does not
    // check for the end of the file loop for ever.
    const std::string gamma = pngChunk("gAMA", be32(45455)) + pngChunk("tEXt", "Comment\0dova test");
    const std::string whole = png(3, 2, 6, std::string(24, '\x40'), gamma);
    ScaledImage full(t.write("whole.png", whole), 0);
    ASSERT_EQ(full.loadFailed, 0);
    int loaded = 0;
    for (size_t length = 0; length < whole.size(); ++length) {
        ScaledImage cut(t.write("cut.png", whole.substr(0, length)), 0);
        loaded += cut.loadFailed == 0;
    }
    EXPECT_EQ(loaded, 0);
}

TEST(ScaledImageLoad, TransposeWiderThanASurfaceCanBeFailsInsteadOfEndingTheProgram)
{
    TempDir t;
    const std::string tall = writeBmp(t, "tall.bmp", 2, maxSurfaceWidth + 1, [](int, int) {
        return SDL_Color{9, 9, 9, 0};
    });
    for (int orientation : {1, 2}) {
        ScaledImage image(tall, orientation);
        EXPECT_EQ(image.loadFailed, 1);
        EXPECT_EQ(image.picture, nullptr);
    }
    ScaledImage upright(tall, 0);
    ASSERT_EQ(upright.loadFailed, 0);
    EXPECT_EQ(upright.picture->h, maxSurfaceWidth + 1);
}

TEST(ScaledImageLoad, CameraTagMakesThePictureUprightBeforeTheSettingTurnsIt)
{
    TempDir t;
    srand(13);
    const int w = 5, h = 3;
    std::string rgb;
    for (int i = 0; i < w * h * 3; ++i)
        rgb += char(rand());
    ScaledImage stored(t.write("stored.png", png(w, h, 2, rgb, "")), 0);
    ASSERT_EQ(stored.loadFailed, 0);
    // For each tag, which stored pixel the upright picture shows at (x, y).
    using Lookup = std::pair<int, int> (*)(int x, int y);
    const Lookup upright[8] = {
        [](int x, int y) { return std::make_pair(x, y); },
        [](int x, int y) { return std::make_pair(w - 1 - x, y); },          // mirrored
        [](int x, int y) { return std::make_pair(w - 1 - x, h - 1 - y); },  // upside down
        [](int x, int y) { return std::make_pair(x, h - 1 - y); },          // mirrored upside down
        [](int x, int y) { return std::make_pair(y, x); },                  // top edge stored on the left
        [](int x, int y) { return std::make_pair(y, h - 1 - x); },          // top edge on the left, turned
        [](int x, int y) { return std::make_pair(w - 1 - y, h - 1 - x); },  // top edge on the right
        [](int x, int y) { return std::make_pair(w - 1 - y, x); },          // top edge on the right, turned
    };
    for (int tag = 1; tag <= 8; ++tag) {
        const std::string file = t.write("tagged.png", png(w, h, 2, rgb, pngChunk("eXIf", exifTiff(tag, tag % 2 == 0))));
        ScaledImage image(file, 0);
        ASSERT_EQ(image.loadFailed, 0) << tag;
        const int uw = tag >= 5 ? h : w, uh = tag >= 5 ? w : h;
        ASSERT_EQ(image.picture->w, uw) << tag;
        ASSERT_EQ(image.picture->h, uh) << tag;
        ScaledImage vertical(file, 1), fitBest(file, 2);
        for (int y = 0; y < uh; ++y)
            for (int x = 0; x < uw; ++x) {
                const auto from = upright[tag - 1](x, y);
                EXPECT_EQ(pixelAt(image.picture, x, y), pixelAt(stored.picture, from.first, from.second)) << tag;
                EXPECT_EQ(pixelAt(vertical.picture, y, uw - 1 - x), pixelAt(image.picture, x, y)) << tag;
            }
        expectSamePixels(fitBest.picture, uh > uw ? vertical.picture : image.picture, "fit best, tag " + std::to_string(tag));
    }
}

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

TEST(ScaledImageScale, WorkedExampleSamplesAndLopsidedAverages)
{
    TempDir t;
    srand(11);
    ScaledImage image(writeBmp(t, "n.bmp", 640, 480, noise), 0);
    ASSERT_EQ(image.loadFailed, 0);
    image.scale(240.0 / 480, 0.0);
    ASSERT_EQ(image.hasScaledPicture, 1);
    SDL_Surface* out = image.scaledPicture;
    SDL_Surface* pic = image.picture;
    ASSERT_EQ(out->w, 320);
    ASSERT_EQ(out->h, 240);
    EXPECT_EQ(pixelAt(out, 0, 0), pixelAt(pic, 0, 0));
    EXPECT_EQ(pixelAt(out, 1, 0), plainAverage(pic, 0, 0, 2, 0));
    EXPECT_EQ(pixelAt(out, 2, 0), plainAverage(pic, 2, 0, 4, 0));
    EXPECT_EQ(pixelAt(out, 0, 1), plainAverage(pic, 0, 0, 0, 2));
    EXPECT_EQ(pixelAt(out, 1, 1), plainAverage(pic, 0, 2, 2, 2));
    EXPECT_EQ(pixelAt(out, 319, 239), plainAverage(pic, 636, 478, 638, 478));
    EXPECT_NE(pixelAt(out, 1, 0), pixelAt(pic, 2, 0));  // noise: averaged, not sampled

    image.scale(240.0 / 103, 0.0);
    EXPECT_EQ(image.scaledPicture->h, 1118);  // 480 * 240 / 103, truncated
    image.scale(0.25, 0.0);
    EXPECT_EQ(image.scaledPicture->w, 160);
    EXPECT_EQ(image.scaledPicture->h, 120);
}

TEST(ScaledImageScale, MatchesThePlainFilterBitForBit)
{
    TempDir t;
    srand(5);
    std::vector<std::string> files{writeBmp(t, "noise.bmp", 173, 131, noise),
                                   writeBmp(t, "odd.bmp", 137, 103, noise)};
    files.push_back(writeJpeg(t, "waves.jpg", 211, 157, JpegKind::baseline, waves));
    struct Case {
        double zoom, angle;
    };
    std::vector<Case> cases;
    for (double zoom : {240.0 / 131, 240.0 / 103, 0.5, 0.37, 1.0, 2.5, 0.013})
        cases.push_back({zoom, 0.0});
    for (double angle : {0.3, 1.0, M_PI / 2, M_PI, -2.0, 5.0})
        for (double zoom : {0.45, 1.0, 1.7})
            cases.push_back({zoom, angle});
    for (const std::string& file : files) {
        ScaledImage image(file, 0);
        ASSERT_EQ(image.loadFailed, 0) << file;
        for (const Case& c : cases) {
            image.scale(c.zoom, c.angle);
            if (!scaleGeometry(image.picture->w, image.picture->h, c.zoom, c.angle).valid) {
                EXPECT_EQ(image.hasScaledPicture, 0);
                continue;
            }
            SDL_Surface* plain = plainScale(image.picture, c.zoom, c.angle);
            expectSamePixels(image.scaledPicture, plain,
                             file + " zoom " + std::to_string(c.zoom) + " angle " + std::to_string(c.angle));
            SDL_FreeSurface(plain);
        }
    }
}

TEST(ScaledImageScale, TheTwoHundredThirtyNinthRowIsTheLast)
{
    TempDir t;
    srand(3);
    ScaledImage image(writeBmp(t, "o.bmp", 137, 103, noise), 0);
    image.scale(240.0 / 103, 0.0);
    ASSERT_EQ(image.hasScaledPicture, 1);
    EXPECT_EQ(image.scaledPicture->h, 239);
    EXPECT_EQ(image.scaledPicture->w, 319);
}

TEST(ScaledImageBlit, UnscaledBeforeScaleScaledAfterAndUnscaledAgainAfterARefusedZoom)
{
    TempDir t;
    ScaledImage image(writeBmp(t, "g.bmp", 4, 3, [](int x, int y) {
        return SDL_Color{Uint8(40 * x + 8), Uint8(60 * y + 8), 200, 0};
    }), 0);
    ASSERT_EQ(image.loadFailed, 0);
    SDL_Surface* screen = testScreen();
    auto expectPictureAt = [&](int left, int top, int fromX, int fromY, int w, int h) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(pixelAt(screen, left + x, top + y), pixelAt(image.picture, fromX + x, fromY + y))
                    << "at " << left + x << "," << top + y;
    };
    SDL_FillRect(screen, nullptr, 0);
    image.blit(screen, 10, 20);
    expectPictureAt(10, 20, 0, 0, 4, 3);
    EXPECT_EQ(pixelAt(screen, 14, 20), 0);
    image.blit(screen);
    expectPictureAt(0, 0, 0, 0, 4, 3);
    SDL_FillRect(screen, nullptr, 0);
    SDL_Rect part{1, 1, 2, 2};
    image.blit(screen, &part);
    expectPictureAt(0, 0, 1, 1, 2, 2);
    EXPECT_EQ(pixelAt(screen, 2, 0), 0);
    SDL_Rect place{-1, -2, 0, 0};
    image.blit(screen, nullptr, &place);
    expectPictureAt(0, 0, 1, 2, 3, 1);
    EXPECT_EQ(place.x, 0);
    EXPECT_EQ(place.y, 0);
    EXPECT_EQ(place.w, 3);
    EXPECT_EQ(place.h, 1);

    image.scale(2.0, 0.0);
    ASSERT_EQ(image.hasScaledPicture, 1);
    SDL_FillRect(screen, nullptr, 0);
    image.blit(screen, 5, 5);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(pixelAt(screen, 5 + x, 5 + y), pixelAt(image.scaledPicture, x, y));
    EXPECT_NE(pixelAt(screen, 12, 10), 0);

    for (double zoom : {0.0, -1.0, std::nan(""), 1e-9}) {
        image.scale(zoom, 0.0);
        EXPECT_EQ(image.hasScaledPicture, 0) << zoom;
        EXPECT_EQ(image.scaledPicture, nullptr) << zoom;
        SDL_FillRect(screen, nullptr, 0);
        image.blit(screen, 10, 20);
        expectPictureAt(10, 20, 0, 0, 4, 3);
        EXPECT_EQ(pixelAt(screen, 14, 20), 0) << zoom;
    }
}

TEST(RgbReader, MatchesSdlGetRgbOnEverySixteenBitValue)
{
    const SDL_PixelFormat* format = testScreen()->format;
    const RgbReader reader(format);
    int differing = 0;
    for (unsigned p = 0; p < 65536; ++p) {
        Uint8 r, g, b;
        SDL_GetRGB(p, const_cast<SDL_PixelFormat*>(format), &r, &g, &b);
        unsigned rr, gg, bb;
        reader.read(Uint16(p), &rr, &gg, &bb);
        differing += rr != r || gg != g || bb != b;
    }
    EXPECT_EQ(differing, 0);
}

TEST(ShownPicture, MatchesThePlainPathBitForBit)
{
    TempDir t;
    srand(21);
    std::vector<std::string> files;
    for (const auto& size : {std::make_pair(1, 1), std::make_pair(2, 3), std::make_pair(7, 5),
                             std::make_pair(17, 33), std::make_pair(137, 103), std::make_pair(321, 241),
                             std::make_pair(640, 480), std::make_pair(479, 1001),
                             std::make_pair(3001, 2001)}) {
        const std::string name = std::to_string(size.first) + "x" + std::to_string(size.second);
        files.push_back(writeJpeg(t, name + ".jpg", size.first, size.second, JpegKind::baseline, roughGradient));
    }
    files.push_back(writeJpeg(t, "progressive.jpg", 333, 251, JpegKind::progressive, roughGradient));
    files.push_back(writeJpeg(t, "grey.jpg", 250, 190, JpegKind::grey, roughGradient));
    const std::string whole = writeJpeg(t, "whole.jpg", 300, 200, JpegKind::baseline, roughGradient);
    const std::string bytes = fileContents(whole);
    files.push_back(t.write("cut.jpg", bytes.substr(0, bytes.size() / 2)));  // libjpeg fills the rest
    files.push_back(t.write("header.jpg", bytes.substr(0, 300)));
    files.push_back(t.write("jpeg.tga", bytes));  // read as TGA first, by its name
    files.push_back(writeBmp(t, "noise.bmp", 173, 131, noise));
    files.push_back(writeBmp(t, "tall.bmp", 31, 700, noise));
    std::string rgb, rgba, grey, indexed;
    for (int i = 0; i < 90 * 70; ++i) {
        rgb += {char(rand()), char(rand()), char(rand())};
        rgba += {char(rand()), char(rand()), char(rand()), char(rand())};
        grey += char(rand());
        indexed += char(rand() % 3);
    }
    files.push_back(t.write("rgb.png", png(90, 70, 2, rgb, "")));
    files.push_back(t.write("alpha.png", png(90, 70, 6, rgba, "")));
    files.push_back(t.write("grey.png", png(70, 90, 0, grey, "")));
    const std::string palette = pngChunk("PLTE", std::string("\xff\xff\xff\xff\x00\x00\x10\x80\xf0", 9))
                                + pngChunk("tRNS", std::string("\x00\xff\x80", 3));
    files.push_back(t.write("palette.png", png(90, 70, 3, indexed, palette)));

    for (const std::string& file : files)
        for (int orientation : {0, 1, 2}) {
            const std::string what = file + " orientation " + std::to_string(orientation);
            SDL_Surface* plain = loadShownPicturePlain(file, orientation);
            testing::internal::CaptureStderr();
            SDL_Surface* shown = loadShownPicture(file, orientation, testScreen()->format);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << what;  // cut JPEGs warn
            ASSERT_EQ(shown == nullptr, plain == nullptr) << what;
            if (shown) {
                EXPECT_LE(shown->w, shownWidth) << what;
                expectSamePixels(shown, plain, what);
            }
            SDL_FreeSurface(plain);
            SDL_FreeSurface(shown);
        }
}

TEST(ShownPicture, PicturesWiderThanASurfaceAreCutOnTheRight)
{
    TempDir t;
    srand(9);
    struct Case {
        std::string file;
        int orientation;
    };
    const std::string panorama = writeBmp(t, "panorama.bmp", 16000, 200, noise);
    const std::string widest = writeBmp(t, "widest.bmp", maxSurfaceWidth, 100, noise);
    const std::string strip = writeJpeg(t, "strip.jpg", 1000, 10, JpegKind::baseline, roughGradient);
    const std::string upright = writeJpeg(t, "upright.jpg", 10, 1000, JpegKind::baseline, roughGradient);
    const std::string tower = writeBmp(t, "tower.bmp", 200, 16000, noise);
    for (const Case& c : {Case{panorama, 0}, Case{panorama, 2}, Case{widest, 0}, Case{strip, 0},
                          Case{strip, 2}, Case{upright, 1}, Case{upright, 2}, Case{tower, 1}}) {
        const std::string what = c.file + " orientation " + std::to_string(c.orientation);
        ScaledImage image(c.file, c.orientation);
        ASSERT_EQ(image.loadFailed, 0) << what;
        const double zoom = double(shownHeight) / image.picture->h;
        image.scale(zoom, 0.0);
        EXPECT_EQ(image.hasScaledPicture, 0) << what;  // the class cannot make it whole
        const ScaleGeometry g = shownGeometry(image.picture->w, image.picture->h);
        ASSERT_TRUE(g.valid) << what;
        EXPECT_GT(g.width, maxSurfaceWidth) << what;
        SDL_Surface* plain = plainFilter(image.picture, g, shownWidth);
        SDL_Surface* shown = loadShownPicture(c.file, c.orientation, testScreen()->format);
        ASSERT_NE(shown, nullptr) << what;
        EXPECT_EQ(shown->h, shownHeight) << what;
        expectSamePixels(shown, plain, what);
        SDL_FreeSurface(plain);
        SDL_FreeSurface(shown);
    }

    // Wider than SDL makes any surface, so IMG_Load refuses it: only the row-by-row JPEG path shows it.
    const std::string beyond = writeJpeg(t, "beyond.jpg", 20000, 8, JpegKind::baseline, roughGradient);
    EXPECT_EQ(loadShownPicturePlain(beyond, 0), nullptr);
    SDL_Surface* shown = loadShownPicture(beyond, 0, testScreen()->format);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->w, shownWidth);
    EXPECT_EQ(shown->h, shownHeight);
    SDL_FreeSurface(shown);
}

TEST(ShownPicture, CameraTagsInEverySettingMatchThePlainPathBitForBit)
{
    TempDir t;
    srand(17);
    std::vector<std::pair<std::string, std::string>> pictures;  // name, bytes without a tag
    for (auto [w, h] : {std::pair{37, 23}, std::pair{401, 299}, std::pair{150, 410}}) {
        const std::string name = std::to_string(w) + "x" + std::to_string(h);
        pictures.push_back({name + ".jpg", fileContents(writeJpeg(t, "j.jpg", w, h, JpegKind::baseline, roughGradient))});
    }
    std::string rgb;
    for (int i = 0; i < 61 * 47 * 3; ++i)
        rgb += char(rand());
    for (int tag = 1; tag <= 8; ++tag) {
        std::vector<std::string> files;
        const std::string tiff = exifTiff(tag, tag % 2 == 0);
        for (const auto& p : pictures)
            files.push_back(t.write(std::to_string(tag) + p.first, withExifSegment(p.second, tiff)));
        files.push_back(t.write(std::to_string(tag) + ".png", png(61, 47, 2, rgb, pngChunk("eXIf", tiff))));
        for (const std::string& file : files)
            for (int orientation : {0, 1, 2}) {
                const std::string what = file + " orientation " + std::to_string(orientation);
                SDL_Surface* plain = loadShownPicturePlain(file, orientation);
                SDL_Surface* shown = loadShownPicture(file, orientation, testScreen()->format);
                ASSERT_NE(plain, nullptr) << what;
                ASSERT_NE(shown, nullptr) << what;
                expectSamePixels(shown, plain, what);
                SDL_FreeSurface(plain);
                SDL_FreeSurface(shown);
            }
    }
}
