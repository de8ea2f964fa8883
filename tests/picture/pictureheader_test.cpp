// Picture headers: the camera tag (the TIFF structure's rules, where JPEG and PNG keep it), the
// declared size of each format, and all three facts from one walk.
#include "pictureheader.h"
#include "testpictures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace {

int tiff(const std::string& bytes)
{
    return tiffOrientation(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The tag as read from a file holding bytes.
int fileOrientation(const TempDir& t, const std::string& bytes)
{
    const int fd = open(t.write("p", bytes).c_str(), O_RDONLY);
    const int value = exifOrientation(fd);
    close(fd);
    return value;
}

}  // namespace

TEST(TiffOrientation, TrustsOnlyAWellFormedShortInsideTheData)
{
    for (int value = 1; value <= 8; ++value) {
        EXPECT_EQ(tiff(exifTiff(value, true)), value);
        EXPECT_EQ(tiff(exifTiff(value, false)), value);
    }
    const std::string good = exifTiff(6, true);  // IFD0 at 8: count, then tag, type, count, value
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case untrusted[] = {
        {"value 0", exifTiff(0, true)},
        {"value 9", exifTiff(9, false)},
        {"value 0x0106", good.substr(0, 18) + std::string("\x01\x06", 2) + good.substr(20)},
        {"type LONG", good.substr(0, 12) + std::string("\x00\x04", 2) + good.substr(14)},
        {"count 2", good.substr(0, 14) + be32(2) + good.substr(18)},
        {"count 2^32-1", good.substr(0, 14) + be32(0xFFFFFFFFu) + good.substr(18)},
        {"entry cut short", good.substr(0, 20)},
        {"entries past the end", good.substr(0, 8) + std::string("\xFF\xFF", 2) + good.substr(10)},
        {"IFD past the end", good.substr(0, 4) + be32(0xFFFFFFF0u) + good.substr(8)},
        {"IFD inside the header", good.substr(0, 4) + be32(2) + good.substr(8)},
        {"bad magic", good.substr(0, 2) + std::string("\x00\x2B", 2) + good.substr(4)},
        {"bad byte order", "MI" + good.substr(2)},
        {"no orientation entry", good.substr(0, 10) + std::string("\x01\x13", 2) + good.substr(12)},
        {"empty", ""},
    };
    for (const Case& c : untrusted)
        EXPECT_EQ(tiff(c.bytes), exifUpright) << c.what;
}

TEST(ExifOrientation, FoundInAJpegsExifSegmentAndAPngsExifChunk)
{
    TempDir t;
    const std::string soi("\xFF\xD8", 2);
    const std::string jfif = std::string("\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);
    const std::string xmp = std::string("\xFF\xE1\x00\x09http:/\0", 11);  // an APP1 of another kind
    const std::string scan("\xFF\xDA\x00\x02\xFF\xD9", 6);
    const std::string exif = withExifSegment(soi + scan, exifTiff(8, false)).substr(2, 4 + 6 + 26);
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    const std::string ihdr = pngChunk("IHDR", be32(1) + be32(1) + std::string("\x08\x02\0\0\0", 5));
    const std::string idat = pngChunk("IDAT", "x"), iend = pngChunk("IEND", "");
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    };
    const Case cases[] = {
        {"JPEG, Exif first", withExifSegment(soi + scan, exifTiff(6, true)), 6},
        {"JPEG, after JFIF and XMP", soi + jfif + xmp + exif + scan, 8},
        {"JPEG, after the scan", soi + jfif + scan + exif, exifUpright},
        {"JPEG, segment cut", soi + exif.substr(0, 20), exifUpright},
        {"JPEG, none", soi + jfif + scan, exifUpright},
        {"PNG, eXIf", png + ihdr + pngChunk("eXIf", exifTiff(3, true)) + idat + iend, 3},
        {"PNG, eXIf after IDAT", png + ihdr + idat + pngChunk("eXIf", exifTiff(3, true)) + iend, exifUpright},
        {"PNG, eXIf longer than the file", png + ihdr + be32(4000) + "eXIf" + exifTiff(5, false), 5},
        {"BMP", "BM" + exifTiff(6, true), exifUpright},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileOrientation(t, c.bytes), c.expected) << c.what;
}

TEST(DeclaredSize, ReadFromEachFormatsHeader)
{
    TempDir dir;
    auto be16 = [](int v) { return std::string{char(v >> 8), char(v)}; };
    auto le16 = [](int v) { return std::string{char(v), char(v >> 8)}; };
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0") + be16(16) + std::string(14, 'x')
                             + "\xFF\xC2" + be16(17) + "\x08" + be16(3000) + be16(4000) + std::string(12, '\0');
    const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + std::string("\x00\x00\x01\x40", 4)
                            + std::string("\x00\x00\x00\xF0", 4) + std::string(5, '\0');
    struct Case {
        std::string name, bytes;
        long long w, h;
    };
    const Case cases[] = {
        {"a.jpg", jpeg, 4000, 3000},
        {"a.png", png, 320, 240},
        {"a.gif", "GIF89a" + le16(640) + le16(480) + std::string(8, '\0'), 640, 480},
        {"a.bmp", bmp(33, 17), 33, 17},
        {"a.pcx", std::string("\x0A\x05\x01\x08", 4) + le16(10) + le16(20) + le16(109) + le16(69), 100, 50},
        {"a.ppm", "P6\n# made here\n 1024 768\n255\n", 1024, 768},
        {"a.xpm", "/* XPM */\nstatic char *a[] = {\n\"48 4 2 1\",\n", 48, 4},
        {"a.png", std::string("gimp xcf file\0", 14) + std::string("\0\0\x10\0\0\0\x08\0", 8), 4096, 2048},
        {"a.TGA", std::string(12, '\0') + le16(300) + le16(200), 300, 200},
        {"a.tga.png", std::string(12, '\0') + le16(300) + le16(200), 0, 0},
        {"a.jpg", "\xFF\xD8\xFF", 0, 0},
        {"a.bmp", "BM", 0, 0},
        {"a.jpg", "", 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        const int fd = open(path.c_str(), O_RDONLY);
        const DeclaredSize size = declaredSize(fd, path);
        close(fd);
        EXPECT_EQ(size.width, c.w) << c.name;
        EXPECT_EQ(size.height, c.h) << c.name;
    }
}

// The size, the tag and the completeness searches share one walk, yet each ends on its own.
TEST(PictureHeader, OneWalkTellsSizeTagAndCompleteness)
{
    TempDir t;
    auto be16 = [](int v) { return std::string{char(v >> 8), char(v)}; };
    const std::string soi("\xFF\xD8", 2), scan("\xFF\xDA\x00\x02\xFF\xD9", 6);
    const std::string sof = "\xFF\xC0" + be16(17) + "\x08" + be16(30) + be16(40) + std::string(10, '\0');
    const std::string exif = withExifSegment(soi, exifTiff(6, true)).substr(2);
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    const std::string ihdr = pngChunk("IHDR", be32(50) + be32(20) + std::string("\x08\x02\0\0\0", 5));
    const std::string tagged = png + ihdr + pngChunk("eXIf", exifTiff(3, false)) + pngChunk("IDAT", std::string(40, 'x'));
    struct Case {
        const char* what;
        std::string bytes;
        long long w, h;
        int tag;
        bool complete;
    };
    const Case cases[] = {
        {"JPEG, frame header before the Exif segment", soi + sof + exif + scan, 40, 30, 6, true},
        {"JPEG, Exif segment before the frame header", soi + exif + sof + scan, 40, 30, 6, true},
        {"JPEG, frame header after the scan's header", soi + exif + scan.substr(0, 4) + sof, 40, 30, 6, true},
        {"JPEG, Exif segment after the scan's header", soi + sof + scan.substr(0, 4) + exif, 40, 30, exifUpright, true},
        {"PNG, whole", tagged + pngChunk("IEND", ""), 50, 20, 3, true},
        {"PNG, cut in its pixels", tagged.substr(0, tagged.size() - 10), 50, 20, 3, false},
        // Only the chunks up to the end of the pixel data count, which the decoders read.
        {"PNG, no IEND", tagged, 50, 20, 3, true},
        {"PNG, IEND misspelt", tagged + pngChunk("IEMD", ""), 50, 20, 3, true},
        {"PNG, IEND cut", tagged + pngChunk("IEND", "").substr(0, 5), 50, 20, 3, true},
        {"PNG, a chunk after the pixels cut", tagged + pngChunk("tIME", "1234567").substr(0, 9), 50, 20, 3, true},
        {"PNG, cut in the check sum of its pixels", tagged.substr(0, tagged.size() - 2), 50, 20, 3, false},
        {"PNG, cut before its pixels", tagged.substr(0, tagged.size() - 52), 50, 20, 3, false},
        {"not a picture", "plain text", 0, 0, exifUpright, true},
    };
    for (const Case& c : cases) {
        const int fd = open(t.write("p", c.bytes).c_str(), O_RDONLY);
        const PictureHeader header = readPictureHeader(fd, "p");
        close(fd);
        EXPECT_EQ(header.size.width, c.w) << c.what;
        EXPECT_EQ(header.size.height, c.h) << c.what;
        EXPECT_EQ(header.orientation, c.tag) << c.what;
        EXPECT_EQ(header.complete, c.complete) << c.what;
    }
}
