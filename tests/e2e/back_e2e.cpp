// Stepping back: the pictures last shown come back without a decode while their files stay
// as they were, and are decoded anew, or skipped, once they changed or went.
#include "harness.h"

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace e2e;

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};
const Rgb kYellow{255, 255, 0}, kMagenta{255, 0, 255};

bool shows(const Image& img, Rgb c)
{
    return near(img.at(160, 120), c) && near(img.at(5, 5), c) && near(img.at(314, 234), c);
}

// Writes a picture of colour c over path, leaving its size and modification time as they were:
// only a decode can tell the file changed.
bool repaintKeepingStamp(const std::string& path, int w, Rgb c)
{
    struct stat before;
    if (stat(path.c_str(), &before) != 0 || !Image(w, 240, c).writeBmp(path))
        return false;
    const timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat after;
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0 && stat(path.c_str(), &after) == 0 &&
           after.st_size == before.st_size;
}

}  // namespace

TEST(Back, KeptPicturesComeBackUndecodedWhileTheirFilesStayAsTheyWere)
{
    Display display;
    ASSERT_TRUE(display.ok());
    RunFolder folder(false);
    const std::string pics = folder.file("pictures");
    const Rgb colours[] = {kRed, kGreen, kBlue, kWhite};
    const char* names[] = {"a.bmp", "b.bmp", "c.bmp", "d.bmp"};
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(Image(320, 240, colours[i]).writeBmp(pics + "/" + names[i]));
    folder.writeConfig(pics, 0, 0, 1, 0, 0, 0);  // alphabetical, no delay, plain cuts
    Dova dova(display, folder);
    ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
    ASSERT_TRUE(dova.key("Return"));
    ASSERT_TRUE(dova.waitFor([](const Image& i) { return shows(i, kRed); }));
    dova.press(Gp2xButton::R);
    ASSERT_TRUE(dova.waitFor([](const Image& i) { return shows(i, kGreen); }));
    dova.press(Gp2xButton::R);
    ASSERT_TRUE(dova.waitFor([](const Image& i) { return shows(i, kBlue); }));

    // a is repainted with its stamp unchanged, b goes: L skips b and brings a as it was shown.
    ASSERT_TRUE(repaintKeepingStamp(pics + "/a.bmp", 320, kYellow));
    ASSERT_EQ(std::remove((pics + "/b.bmp").c_str()), 0);
    dova.press(Gp2xButton::L);
    Image back;
    ASSERT_TRUE(dova.waitFor([&](const Image& i) { back = i; return !shows(i, kBlue); }));
    EXPECT_TRUE(shows(back, kRed)) << "a decode of a, or of another file, was shown";

    // c, kept when it was left, is written anew: R over the gone b decodes it.
    ASSERT_TRUE(Image(300, 240, kMagenta).writeBmp(pics + "/c.bmp"));
    dova.press(Gp2xButton::R);
    Image ahead;
    ASSERT_TRUE(dova.waitFor([&](const Image& i) { ahead = i; return !shows(i, kRed); }));
    EXPECT_TRUE(near(ahead.at(160, 120), kMagenta)) << "c was not decoded anew";
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
}
