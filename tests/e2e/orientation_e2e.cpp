// Pictures of other heights rescaled and turned as each orientation asks, and a show whose
// files stop loading while it runs.
#include "harness.h"

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};

struct Point {
    int x, y;
    Rgb colour;
};
using Layout = std::vector<Point>;

bool matches(const Image& img, const Layout& layout)
{
    for (const Point& p : layout)
        if (!near(img.at(p.x, p.y), p.colour))
            return false;
    return true;
}

// a.bmp, 200x100, and b.bmp, 100x300: each red in its top half and green in its bottom half,
// with a blue corner at the top left (a quarter of the width, a fifth of the height), which
// a turn takes to the bottom left and a reflection would leave at the top left.
void writeTwoHalves(const RunFolder& folder)
{
    for (auto [name, w, h] : {std::tuple{"a.bmp", 200, 100}, std::tuple{"b.bmp", 100, 300}}) {
        Image half(w, h, kRed);
        half.fillRect(0, h / 2, w, h - h / 2, kGreen);
        half.fillRect(0, 0, w / 4, h / 5, kBlue);
        ASSERT_TRUE(half.writeBmp(folder.file(std::string("pictures/") + name)));
    }
}

// a.bmp as decoded: 480x240 from the left edge, cut on the right; blue in 0..119 x 0..47.
const Layout kWideAsDecoded = {{10, 30, kBlue}, {10, 60, kRed}, {310, 30, kRed}, {10, 210, kGreen}, {310, 210, kGreen}};
// b.bmp as decoded: 80x240 centred in columns 120..199; blue in 120..139 x 0..47.
const Layout kNarrowAsDecoded = {{160, 30, kRed}, {160, 210, kGreen}, {125, 60, kRed}, {125, 20, kBlue},
                                 {100, 120, kBlack}, {220, 120, kBlack}};
// a.bmp turned (100x200, red left, green right, blue bottom left): 120x240 in columns 100..219.
const Layout kWideTurned = {{110, 10, kRed}, {150, 230, kRed}, {110, 230, kBlue}, {170, 10, kGreen},
                            {210, 230, kGreen}, {80, 120, kBlack}, {240, 120, kBlack}};
// b.bmp turned (300x100, red left, blue bottom left): 720x240 from the left edge, its red part
// fills the screen but for the blue corner.
const Layout kNarrowTurned = {{10, 10, kRed}, {310, 10, kRed}, {10, 230, kBlue}, {310, 230, kRed}};

}  // namespace

TEST(Orientation, PicturesOfOtherHeightsAreTurnedAndScaledToTheScreen)
{
    struct Case {
        int orientation;
        const Layout* first;
        const Layout* second;
    };
    const Case cases[] = {
        {0, &kWideAsDecoded, &kNarrowAsDecoded},
        {1, &kWideTurned, &kNarrowTurned},
        {2, &kWideAsDecoded, &kNarrowTurned},  // only the taller-than-wide one turns
    };
    Display display;
    ASSERT_TRUE(display.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        RunFolder folder(false);
        writeTwoHalves(folder);
        folder.writeConfig(folder.file("pictures"), 0, c.orientation, 1, 0, 0, 0);
        Dova dova(display, folder);
        ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
        ASSERT_TRUE(dova.key("Return"));
        EXPECT_TRUE(dova.waitFor([&](const Image& i) { return matches(i, *c.first); }));
        dova.press(Gp2xButton::R);
        EXPECT_TRUE(dova.waitFor([&](const Image& i) { return matches(i, *c.second); }));
        ASSERT_TRUE(dova.key("ctrl+c"));
        EXPECT_EQ(dova.wait(), 0);
    }
}

TEST(Orientation, ShowWhoseFilesStopLoadingOffersTheNoPicturesScreen)
{
    const bool removeThem[] = {true, false};  // removed, or replaced by something unreadable
    Display display;
    ASSERT_TRUE(display.ok());
    for (bool remove : removeThem) {
        SCOPED_TRACE(remove ? "removed" : "replaced");
        RunFolder folder(false);
        Image(320, 240, kRed).writeBmp(folder.file("pictures/a.bmp"));
        Image(320, 240, kGreen).writeBmp(folder.file("pictures/b.bmp"));
        folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 0);
        Dova dova(display, folder);
        ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
        ASSERT_TRUE(dova.key("Return"));
        ASSERT_TRUE(dova.waitFor([](const Image& i) { return near(i.at(160, 120), kRed); }));

        for (const char* name : {"pictures/a.bmp", "pictures/b.bmp"}) {
            if (remove)
                std::remove(folder.file(name).c_str());
            else
                folder.writeFile(name, "no longer a picture");
        }
        // b may have been decoded ahead, before it went: then it shows, and the next change
        // finds nothing that loads.
        dova.press(Gp2xButton::R);
        const auto greenOrNone = [](const Image& i) { return near(i.at(160, 120), kGreen) || showsNoPictures(i); };
        ASSERT_TRUE(dova.waitFor(greenOrNone)) << dova.errors();
        if (!showsNoPictures(dova.screenshot()))
            dova.press(Gp2xButton::R);
        ASSERT_TRUE(dova.waitFor(showsNoPictures)) << dova.errors();

        // Back through the menu, the folder is scanned again and its new picture shown.
        Image(320, 240, kBlue).writeBmp(folder.file("pictures/c.bmp"));
        dova.press(Gp2xButton::Start);
        ASSERT_TRUE(dova.waitFor(showsMenu));
        ASSERT_TRUE(dova.key("Return"));
        EXPECT_TRUE(dova.waitFor([](const Image& i) { return near(i.at(160, 120), kBlue); }));
        ASSERT_TRUE(dova.key("ctrl+c"));
        EXPECT_EQ(dova.wait(), 0);
    }
}
