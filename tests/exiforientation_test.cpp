// Camera orientation tag: the TIFF structure's rules, and where JPEG and PNG keep it.
#include "exiforientation.h"
#include "testsupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace {

// Passing the size with the pointer lets zero bytes and cut ends reach the parser as they are.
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
    // Big-endian, so the patches below are too. Byte order is at 0, magic at 2, IFD offset at 4,
    // entry count at 8, tag at 10, type at 12, value count at 14 and value at 18; the entry ends
    // at 22.
    const std::string good = exifTiff(6, true);  // IFD0 at 8: count, then tag, type, count, value
    struct Case {
        const char* what;
        std::string bytes;
    };
    // 0x0106 has the valid 6 as its low byte, so reading one byte alone would accept it. The cut
    // at 20 keeps the value but not the whole 12-byte entry, and the entry count 0xFFFF is refused
    // although the first entry is intact.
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
    // The explicit sizes keep the zero bytes in the literals. A segment's length field counts
    // itself but not the marker: 0x10 is 16, plus 2 makes 18.
    const std::string jfif = std::string("\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 18);
    const std::string xmp = std::string("\xFF\xE1\x00\x09http:/\0", 11);  // an APP1 of another kind
    const std::string scan("\xFF\xDA\x00\x02\xFF\xD9", 6);
    // Cuts out the segment behind the two SOI bytes: 4 of marker and length, 6 of Exif identifier,
    // 26 of TIFF data.
    const std::string exif = withExifSegment(soi + scan, exifTiff(8, false)).substr(2, 4 + 6 + 26);
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    const std::string ihdr = pngChunk("IHDR", be32(1) + be32(1) + std::string("\x08\x02\0\0\0", 5));
    // One byte is no valid image data; only the chunk's place in the order matters here.
    const std::string idat = pngChunk("IDAT", "x"), iend = pngChunk("IEND", "");
    struct Case {
        const char* what;
        std::string bytes;
        int expected;
    };
    // The tag counts only ahead of the scan or IDAT. The cut segment keeps 10 bytes of TIFF data,
    // too few for an entry; the overlong PNG chunk claims 4000 bytes but holds all 26, so it still
    // gives 5.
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
