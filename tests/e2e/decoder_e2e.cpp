// Picture files that crash, hang or block a decoder cannot stop the show; a quit is answered
// while a picture decodes; prefetching keeps the order the user sees.
#include "../badpictures.h"
#include "harness.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kCyan{0, 255, 255};
enum Button { START = 8, SELECT = 9, L = 10, R = 11 };

bool isMenu(const Image& img)
{
    return countNear(img, kCyan, 0, 0, 160, 16) > 20;
}

bool filled(const Image& img, Rgb c)
{
    return near(img.at(5, 5), c) && near(img.at(160, 120), c) && near(img.at(314, 234), c);
}

class Decoder : public testing::Test {
protected:
    Decoder() : folder(false) {}
    void picture(const std::string& name, Rgb c) { Image(320, 240, c).writeBmp(folder.file("pictures/" + name)); }
    void start(Dova& dova, Rgb first)
    {
        ASSERT_TRUE(dova.waitFor(isMenu)) << dova.errors();
        ASSERT_TRUE(dova.key("Return"));
        ASSERT_TRUE(dova.waitFor([&](const Image& i) { return filled(i, first); }));
    }
    bool waitFilled(Dova& dova, Rgb c, int timeoutMs = 20000)
    {
        return dova.waitFor([&](const Image& i) { return filled(i, c); }, timeoutMs);
    }

    Display display;
    RunFolder folder;
};

}  // namespace

TEST_F(Decoder, CrashingHangingAndBlockingFilesAreSkippedSilently)
{
    picture("a.bmp", kRed);
    folder.writeFile("pictures/b.xpm", crashingXpm());
    folder.writeFile("pictures/c.gif", crashingGif());
    folder.writeFile("pictures/d.gif", hangingFile());
    ASSERT_EQ(mkfifo(folder.file("pictures/e.jpg").c_str(), 0600), 0);
    picture("f.bmp", kGreen);
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);
    Options options;
    options.traceExec = true;
    Dova dova(display, folder, options);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    dova.press(R);
    // The hanging file holds the change until its limit (seconds of processor time).
    EXPECT_TRUE(waitFilled(dova, kGreen, 60000));
    dova.press(L);  // back past all four
    EXPECT_TRUE(waitFilled(dova, kRed, 60000));
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
    EXPECT_EQ(dova.errors(), "");
    EXPECT_EQ(dova.output(), "");
    expectOneHandOver(dova.trace());
}

TEST_F(Decoder, SelectWhileAHugePictureDecodesEndsAtOnceWithTheHandOver)
{
    picture("a.bmp", kRed);
    picture("b.bmp", kBlue);  // the one prefetched from the first
    // Progressive: every scan is held whole before any row comes out, the slowest kind.
    ASSERT_EQ(runProgram({"convert", "-size", "8200x6100", "xc:#00ff00", "-interlace", "JPEG", "-quality",
                          "90", folder.file("pictures/c.jpg")}),
              0);
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);

    // How long the change to the 50 MP picture takes here, now.
    long long decodeMs;
    {
        Dova dova(display, folder);
        ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
        // Left: the order's last picture, the huge one, which nothing has prefetched.
        const long long pressed = nowMs();
        dova.press(L);
        ASSERT_TRUE(waitFilled(dova, kGreen, 120000));
        decodeMs = nowMs() - pressed;
        dova.press(SELECT);
        ASSERT_EQ(dova.wait(), 0);
    }

    Options options;
    options.traceExec = true;
    Dova dova(display, folder, options);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    dova.press(L);
    // Once the decoder has the huge picture open, the show is waiting for it.
    EXPECT_TRUE(someProcessHasOpen(folder.file("pictures/c.jpg"), 60000));
    const long long pressed = nowMs();
    dova.press(SELECT);
    EXPECT_EQ(dova.wait(120000), 0);
    const long long quitMs = nowMs() - pressed;
    EXPECT_LT(quitMs, decodeMs / 2) << "quit " << quitMs << " ms, decode " << decodeMs << " ms";
    RecordProperty("quit_ms", static_cast<int>(quitMs));
    RecordProperty("decode_ms", static_cast<int>(decodeMs));
    expectOneHandOver(dova.trace());
}

TEST_F(Decoder, PrefetchKeepsTheOrderOfEveryPass)
{
    const Rgb colours[] = {kRed, kGreen, kBlue, Rgb{255, 255, 0}, Rgb{255, 0, 255}, Rgb{255, 255, 255}};
    for (int i = 0; i < 6; ++i)
        picture(std::string(1, char('a' + i)) + ".bmp", colours[i]);
    folder.writeConfig(folder.file("pictures"), 0, 0, 0, 0, 0, 1000);  // random order
    Dova dova(display, folder);
    ASSERT_TRUE(dova.waitFor(isMenu));
    ASSERT_TRUE(dova.key("Return"));

    // The picture on the screen now, as an index into colours, once it stands still.
    auto shown = [&]() {
        int index = -1;
        dova.waitFor([&](const Image& img) {
            for (int i = 0; i < 6; ++i)
                if (filled(img, colours[i]))
                    index = i;
            return index >= 0;
        });
        return index;
    };
    auto stepTo = [&](int button, int from) {
        dova.press(button);
        int now = from;
        dova.waitFor([&](const Image& img) { return !filled(img, colours[from]); });
        now = shown();
        return now;
    };
    std::vector<int> pass1{shown()}, pass2;
    for (int i = 1; i < 6; ++i)
        pass1.push_back(stepTo(R, pass1.back()));
    for (int i = 0; i < 6; ++i)
        pass2.push_back(stepTo(R, i == 0 ? pass1.back() : pass2.back()));
    // Every picture once per pass, and the second pass repeats the first.
    EXPECT_EQ(std::set<int>(pass1.begin(), pass1.end()).size(), 6u);
    EXPECT_EQ(pass1, pass2);
    // Back over the prefetched picture: the previous ones, in reverse.
    int at = pass2.back();
    for (int i = 4; i >= 3; --i) {
        at = stepTo(L, at);
        EXPECT_EQ(at, pass1[i]);
    }
    // The menu draws a new order and starts it afresh: its first picture follows.
    dova.press(START);
    ASSERT_TRUE(dova.waitFor(isMenu));
    dova.press(START);
    ASSERT_TRUE(waitFilled(dova, colours[at]));
    std::vector<int> pass3;
    for (int i = 0; i < 6; ++i)
        pass3.push_back(stepTo(R, i == 0 ? at : pass3.back()));
    EXPECT_EQ(std::set<int>(pass3.begin(), pass3.end()).size(), 6u);
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
}
