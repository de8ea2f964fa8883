// Shown PNM and BMP: the row-by-row path equals the plain path bit for bit in every orientation
// setting.
#include "testpictures.h"

#include <cstdlib>
#include <tuple>
#include <gtest/gtest.h>

namespace {

std::string bytes(size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i)
        out += char(rand());
    return out;
}

}  // namespace

TEST(ShownRgb, PnmsMatchThePlainPathBitForBit)
{
    TempDir t;
    srand(6);
    std::string grey;
    for (int i = 0; i < 70 * 50; ++i)
        grey += std::to_string(rand() % 256) + " ";
    const std::vector<std::string> files = {
        t.write("wide.ppm", "P6 643 487 255\n" + bytes(643 * 487 * 3)),
        t.write("tall.ppm", "P6 250 900 255\n" + bytes(250 * 900 * 3)),
        t.write("dim.ppm", "P6 321 241 31\n" + bytes(321 * 241 * 3)),
        t.write("grey.pgm", "P5 479 301 255\n" + bytes(479 * 301)),
        t.write("grey-ascii.pgm", "P2 70 50 255\n" + grey),
        t.write("bits.pbm", "P4 333 222\n" + bytes(42 * 222)),
        t.write("cut.pgm", "P2 70 50 255\n" + grey.substr(0, grey.rfind(' ', grey.size() / 2) + 1)),  // zeros after
    };
    expectShownAsPlain(files, false);
}

TEST(ShownRgb, BmpsMatchThePlainPathBitForBit)
{
    TempDir t;
    srand(7);
    std::vector<std::string> files;
    for (auto [w, h] : {std::pair{1, 1}, std::pair{7, 5}, std::pair{173, 131}, std::pair{643, 487}, std::pair{31, 700},
                        std::pair{3001, 2001}})
        files.push_back(writeBmp(t, std::to_string(w) + "x" + std::to_string(h) + ".bmp", w, h, noise));
    std::string topDown = fileContents(files[2]);
    topDown.replace(22, 4, std::string("\x7d\xff\xff\xff", 4));  // -131 rows: the first row stored first
    files.push_back(t.write("top-down.bmp", topDown));
    expectShownAsPlain(files, false);
}

TEST(ShownRgb, TgasMatchThePlainPathBitForBit)
{
    TempDir t;
    srand(5);
    std::vector<std::string> files;
    for (auto [w, h, flags] : {std::tuple{643, 487, 0}, std::tuple{250, 900, 0x20}, std::tuple{7, 5, 0}}) {
        std::string tga{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, char(w), char(w >> 8), char(h), char(h >> 8), 24, char(flags)};
        tga += bytes(size_t(w) * size_t(h) * 3);
        files.push_back(t.write(std::to_string(w) + ".tga", tga));
    }
    const std::string cut = fileContents(files[0]);
    files.push_back(t.write("cut.tga", cut.substr(0, cut.size() / 3)));
    expectShownAsPlain(files, false);
}
