// Shown picture: the row-by-row path equals the plain path bit for bit, in every format,
// turn and camera tag, and shows what the plain path cannot make whole.
#include "plainshown.h"
#include "scaledimage.h"
#include "screensize.h"
#include "shownpicture.h"
#include "testpictures.h"

#include <cstdlib>
#include <gtest/gtest.h>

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
                             std::make_pair(320, 240), std::make_pair(640, 480), std::make_pair(479, 1001),
                             std::make_pair(3001, 2001), std::make_pair(250, 6000)}) {
        const std::string name = std::to_string(size.first) + "x" + std::to_string(size.second);
        files.push_back(writeJpeg(t, name + ".jpg", size.first, size.second, JpegKind::baseline, roughGradient));
    }
    files.push_back(writeJpeg(t, "progressive.jpg", 333, 251, JpegKind::progressive, roughGradient));
    files.push_back(writeJpeg(t, "halvedprogressive.jpg", 300, 760, JpegKind::progressive, roughGradient));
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
    const std::string colours("\xff\xff\xff\xff\x00\x00\x10\x80\xf0", 9);
    const std::string palette = pngChunk("PLTE", colours);
    files.push_back(t.write("palette.png", png(90, 70, 3, indexed, palette + pngChunk("tRNS", std::string("\x00\xff\x80", 3)))));
    files.push_back(t.write("opaque-palette.png", png(90, 70, 3, indexed, palette)));
    files.push_back(t.write("keyed-palette.png", png(90, 70, 3, indexed, palette + pngChunk("tRNS", std::string("\xff\x00", 2)))));
    std::string keyedRgb = rgb;
    for (size_t i = 0; i < keyedRgb.size(); i += 9)
        keyedRgb.replace(i, 3, colours.substr(6));
    const std::string rgbKey = pngChunk("tRNS", std::string("\x00\x10\x00\x80\x00\xf0", 6));
    files.push_back(t.write("keyed-rgb.png", png(90, 70, 2, keyedRgb, rgbKey)));
    files.push_back(t.write("grey-alpha.png", png(90, 70, 4, rgba.substr(0, 90 * 70 * 2), "")));
    files.push_back(t.write("keyed-grey.png", png(70, 90, 0, grey, pngChunk("tRNS", std::string("\x00\x40", 2)))));
    std::string largeRgba;  // large enough that most rows are only partly read
    while (largeRgba.size() < 643 * 487 * 4)
        largeRgba += rgba;
    files.push_back(t.write("large-alpha.png", png(643, 487, 6, largeRgba.substr(0, 643 * 487 * 4), "")));

    expectShownAsPlain(files, true);
}

TEST(ShownPicture, APngWhosePixelsAreWholeIsShownWhateverFollowsThem)
{
    TempDir t;
    srand(4);
    std::string rgb;
    for (int i = 0; i < 90 * 70 * 3; ++i)
        rgb += char(rand());
    const std::string whole = png(90, 70, 2, rgb, "");
    const std::string pixels = whole.substr(0, whole.size() - 12);
    const std::vector<std::string> files = {
        t.write("no-end.png", pixels),
        t.write("misspelt-end.png", pixels + pngChunk("IEMD", "")),
        t.write("cut-end.png", whole.substr(0, whole.size() - 5)),
        t.write("garbage-after.png", pixels + "garbage, and more of it"),
    };
    expectShownAsPlain(files, false);
    for (size_t cut : {pixels.size() - 1, pixels.size() - 9, pixels.size() / 2})
        EXPECT_EQ(loadShownPicture(t.write("cut.png", whole.substr(0, cut)), 2, testScreen()->format), nullptr) << cut;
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
        ScaledImage image(c.file, c.orientation, testScreen()->format);
        ASSERT_EQ(image.loadFailed, 0) << what;
        const double zoom = double(kScreenHeight) / image.picture->h;
        image.scale(zoom, 0.0);
        EXPECT_EQ(image.hasScaledPicture, 0) << what;  // the class cannot make it whole
        const ScaleGeometry g = shownGeometry(image.picture->w, image.picture->h);
        ASSERT_TRUE(g.valid) << what;
        EXPECT_GT(g.width, maxSurfaceWidth) << what;
        SDL_Surface* plain = plainFilter(image.picture, g, kScreenWidth);
        SDL_Surface* shown = loadShownPicture(c.file, c.orientation, testScreen()->format);
        ASSERT_NE(shown, nullptr) << what;
        EXPECT_EQ(shown->h, kScreenHeight) << what;
        expectSamePixels(shown, plain, what);
        SDL_FreeSurface(plain);
        SDL_FreeSurface(shown);
    }

    // Wider than SDL makes any surface, so IMG_Load refuses it: only the row-by-row JPEG path shows it.
    const std::string beyond = writeJpeg(t, "beyond.jpg", 20000, 8, JpegKind::baseline, roughGradient);
    EXPECT_EQ(loadShownPicturePlain(beyond, 0, testScreen()->format), nullptr);
    SDL_Surface* shown = loadShownPicture(beyond, 0, testScreen()->format);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->w, kScreenWidth);
    EXPECT_EQ(shown->h, kScreenHeight);
    SDL_FreeSurface(shown);
}

TEST(ShownPicture, CameraTagsInEverySettingMatchThePlainPathBitForBit)
{
    TempDir t;
    srand(17);
    std::vector<std::pair<std::string, std::string>> pictures;  // name, bytes without a tag
    for (auto [w, h] : {std::pair{37, 23}, std::pair{401, 299}, std::pair{150, 410}, std::pair{768, 720}}) {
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
        expectShownAsPlain(files, false);
    }
}
