// Scaled picture: decoding and failures, transposition, the box filter, blits.
#include "pictureheader.h"
#include "scaledimage.h"
#include "sdltools.h"
#include "testpictures.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tuple>

namespace {

SDL_Surface* plainScale(SDL_Surface* pic, double zoom, double angle)
{
    const ScaleGeometry g = scaleGeometry(pic->w, pic->h, zoom, angle);
    return plainFilter(pic, g, g.width);
}

}  // namespace

TEST(ScaledImageLoad, TurnIsAQuarterTurnWithTheTopEdgeOnTheLeft)
{
    TempDir t;
    srand(7);
    // Noise: every pixel differs from its mirror images, so a reflection cannot pass.
    for (auto [w, h, orientation] : {std::tuple{5, 3, 1}, std::tuple{3, 5, 2}, std::tuple{4, 4, 1}}) {
        const std::string file = writeBmp(t, "p.bmp", w, h, noise);
        ScaledImage plain(file, 0, testScreen()->format);
        ASSERT_EQ(plain.loadFailed, 0);
        ScaledImage turned(file, orientation, testScreen()->format);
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
    ScaledImage plain(t.path() + "/p.bmp", 0, testScreen()->format);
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
        ScaledImage image(file, c.orientation, testScreen()->format);
        ASSERT_EQ(image.loadFailed, 0);
        EXPECT_EQ(image.picture->w, c.expectW) << c.w << "x" << c.h << " o" << c.orientation;
        EXPECT_EQ(image.picture->h, c.expectH) << c.w << "x" << c.h << " o" << c.orientation;
        const bool swapped = c.expectW != c.w;
        EXPECT_EQ(pixelAt(image.picture, 7, 3), swapped ? screenRGB(Uint8(c.w - 4), 7, 0) : screenRGB(7, 3, 0));
    }
}

TEST(ScaledImageLoad, WithoutAFormatItLoadsIntoTheScreensFormat)
{
    TempDir t;
    srand(5);
    const std::string file = writeBmp(t, "tall.bmp", 3, 5, noise);
    for (int orientation : {0, 1, 2}) {
        ScaledImage given(file, orientation, testScreen()->format);
        ScaledImage screens(file, orientation);
        ASSERT_EQ(given.loadFailed, 0);
        ASSERT_EQ(screens.loadFailed, 0) << orientation;
        EXPECT_EQ(screens.picture->format->BitsPerPixel, testScreen()->format->BitsPerPixel);
        EXPECT_EQ(screens.picture->format->Rmask, testScreen()->format->Rmask);
        expectSamePixels(screens.picture, given.picture, "orientation " + std::to_string(orientation));
    }
    ScaledImage missing(t.path() + "/missing.bmp", 0);
    EXPECT_EQ(missing.loadFailed, 1);
    EXPECT_EQ(missing.picture, nullptr);
}

TEST(ScaledImageLoad, TransparentPartsComeOutBlack)
{
    TempDir t;
    // Alpha channel: clear white, opaque red, half-clear white.
    const std::string rgba("\xff\xff\xff\x00\xff\x00\x00\xff\xff\xff\xff\x80", 12);
    t.write("alpha.png", png(3, 1, 6, rgba, ""));
    ScaledImage alpha(t.path() + "/alpha.png", 0, testScreen()->format);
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
    ScaledImage keyed(t.path() + "/key.png", 0, testScreen()->format);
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
            ScaledImage image(t.path() + "/" + name, 0, testScreen()->format);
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

TEST(ScaledImageLoad, PngCutAnywhereBeforeItsEndFailsInsteadOfHanging)
{
    TempDir t;
    // An ancillary chunk ahead of the pixels: a cut inside it makes a reader that does not
    // check for the end of the file loop for ever.
    const std::string gamma = pngChunk("gAMA", be32(45455)) + pngChunk("tEXt", "Comment\0dova test");
    const std::string whole = png(3, 2, 6, std::string(24, '\x40'), gamma);
    ScaledImage full(t.write("whole.png", whole), 0, testScreen()->format);
    ASSERT_EQ(full.loadFailed, 0);
    // Cut in the last chunk, IEND, the pixels are whole and SDL_image shows them.
    const size_t pixelsEnd = whole.size() - 12;
    for (size_t length = 0; length < whole.size(); ++length) {
        ScaledImage cut(t.write("cut.png", whole.substr(0, length)), 0, testScreen()->format);
        EXPECT_EQ(cut.loadFailed == 0, length >= pixelsEnd) << length;
    }
}

TEST(ScaledImageLoad, TransposeWiderThanASurfaceCanBeFailsInsteadOfEndingTheProgram)
{
    TempDir t;
    const std::string tall = writeBmp(t, "tall.bmp", 2, maxSurfaceWidth + 1, [](int, int) {
        return SDL_Color{9, 9, 9, 0};
    });
    for (int orientation : {1, 2}) {
        ScaledImage image(tall, orientation, testScreen()->format);
        EXPECT_EQ(image.loadFailed, 1);
        EXPECT_EQ(image.picture, nullptr);
    }
    ScaledImage upright(tall, 0, testScreen()->format);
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
    ScaledImage stored(t.write("stored.png", png(w, h, 2, rgb, "")), 0, testScreen()->format);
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
        ScaledImage image(file, 0, testScreen()->format);
        ASSERT_EQ(image.loadFailed, 0) << tag;
        const int uw = tag >= 5 ? h : w, uh = tag >= 5 ? w : h;
        ASSERT_EQ(image.picture->w, uw) << tag;
        ASSERT_EQ(image.picture->h, uh) << tag;
        ScaledImage vertical(file, 1, testScreen()->format), fitBest(file, 2, testScreen()->format);
        for (int y = 0; y < uh; ++y)
            for (int x = 0; x < uw; ++x) {
                const auto from = upright[tag - 1](x, y);
                EXPECT_EQ(pixelAt(image.picture, x, y), pixelAt(stored.picture, from.first, from.second)) << tag;
                EXPECT_EQ(pixelAt(vertical.picture, y, uw - 1 - x), pixelAt(image.picture, x, y)) << tag;
            }
        expectSamePixels(fitBest.picture, uh > uw ? vertical.picture : image.picture, "fit best, tag " + std::to_string(tag));
    }
}

TEST(ScaledImageScale, WorkedExampleSamplesAndLopsidedAverages)
{
    TempDir t;
    srand(11);
    ScaledImage image(writeBmp(t, "n.bmp", 640, 480, noise), 0, testScreen()->format);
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
        ScaledImage image(file, 0, testScreen()->format);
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
    ScaledImage image(writeBmp(t, "o.bmp", 137, 103, noise), 0, testScreen()->format);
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
    }), 0, testScreen()->format);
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
