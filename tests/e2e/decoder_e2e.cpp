// Picture files that crash, hang or block a decoder cannot stop the show; presses and a quit are
// answered while a picture decodes; failed files are not decoded again; no decoder child
// outlives the show or lingers finished; prefetching keeps the order the user sees.
#include "badpictures.h"
#include "harness.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/inotify.h>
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
    // The kernel's files, which a regular-file check lets through, and an empty one.
    ASSERT_EQ(symlink("/proc/self/mem", folder.file("pictures/e1.jpg").c_str()), 0);
    ASSERT_EQ(symlink("/proc/kmsg", folder.file("pictures/e2.png").c_str()), 0);
    ASSERT_EQ(symlink("/sys/kernel/uevent_seqnum", folder.file("pictures/e3.gif").c_str()), 0);
    folder.writeFile("pictures/e4.jpg", "");
    picture("f.bmp", kGreen);
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);
    Options options;
    options.traceExec = true;
    Dova dova(display, folder, options);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    dova.press(R);
    // The hanging file holds the change until its limit (seconds of processor time).
    EXPECT_TRUE(waitFilled(dova, kGreen, 60000));
    dova.press(L);  // back past all of them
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
    // 50 MP of faint noise: every row inflated and unfiltered, the slowest kind now that a
    // progressive JPEG this large is read at an eighth.
    ASSERT_EQ(runProgram({"convert", "-size", "8200x6100", "xc:#00ff00", "-attenuate", "0.2", "+noise", "Uniform",
                          "-define", "png:compression-level=1", "PNG24:" + folder.file("pictures/c.png")}),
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
    EXPECT_TRUE(someProcessHasOpen(folder.file("pictures/c.png"), 60000));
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

namespace {

// Red a.bmp, the slow b.png, green c.bmp, in alphabetical order.
void slowShow(RunFolder& folder)
{
    Image(320, 240, kRed).writeBmp(folder.file("pictures/a.bmp"));
    folder.writeFile("pictures/b.png", slowFile());
    Image(320, 240, kGreen).writeBmp(folder.file("pictures/c.bmp"));
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);
}

// From the first picture, R to the slow one, until its decode has had a second of processor
// time while the show waits for it (the prefetch started it when the first picture showed).
void waitInSlowDecode(Dova& dova)
{
    const int program = dova.programId();
    auto decodingFor = [&](long ms) {
        const std::vector<int> children = decodersOf(program);
        return children.size() == 1 && cpuMs(children[0]) >= ms;
    };
    ASSERT_TRUE(pollUntil([&] { return decodingFor(200); }, 20000));
    const long drawn = dova.flips();
    dova.press(R);
    // The pass that takes the press draws, then waits for the decode.
    ASSERT_TRUE(pollUntil([&] { return dova.flips() > drawn; }, 20000));
    ASSERT_TRUE(pollUntil([&] { return decodingFor(1000); }, 20000));
}

}  // namespace

// L, R and START are answered during a decode: the second R, a second into the slow picture's
// decode, steps on to the next picture at once instead of after the decoder's limit.
TEST_F(Decoder, SecondRightDuringASlowDecodeShowsTheNextPictureAtOnce)
{
    slowShow(folder);
    Options options;
    options.countFlips = true;
    Dova dova(display, folder, options);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    ASSERT_NO_FATAL_FAILURE(waitInSlowDecode(dova));
    const long drawn = dova.flips();
    const long long pressed = nowMs();
    dova.press(R);
    ASSERT_TRUE(pollUntil([&] { return dova.flips() > drawn; }, 20000));
    const long long nextMs = nowMs() - pressed;
    EXPECT_TRUE(waitFilled(dova, kGreen, 5000));
    // The goal is 0.2 s; the slow picture alone would hold the show for seconds of processor time.
    EXPECT_LT(nextMs, 3000);
    RecordProperty("next_ms", static_cast<int>(nextMs));
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
}

TEST_F(Decoder, StartDuringASlowDecodeOpensTheMenuAtOnce)
{
    slowShow(folder);
    Options options;
    options.countFlips = true;
    Dova dova(display, folder, options);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    ASSERT_NO_FATAL_FAILURE(waitInSlowDecode(dova));
    const long long pressed = nowMs();
    dova.press(START);
    ASSERT_TRUE(dova.waitFor(isMenu, 20000));
    EXPECT_LT(nowMs() - pressed, 3000);
    EXPECT_TRUE(pollUntil([&] { return decodersOf(dova.programId()).empty(); }, 1000));
    // The change was dropped: back from the menu, the same picture.
    dova.press(START);
    EXPECT_TRUE(waitFilled(dova, kRed));
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
}

TEST_F(Decoder, KilledShowTakesItsDecoderAlong)
{
    folder.writeFile("pictures/a.png", slowFile());
    picture("b.bmp", kGreen);
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_TRUE(dova.waitFor(isMenu)) << dova.errors();
    ASSERT_TRUE(dova.key("Return"));
    ASSERT_TRUE(someProcessHasOpen(folder.file("pictures/a.png"), 20000));
    const int program = dova.programId();
    // The show keeps the picture open while it waits: the decoder child may still be starting.
    ASSERT_TRUE(pollUntil([&] { return decodersOf(program).size() == 1; }, 20000));
    std::vector<int> decoders = decodersOf(program);
    for (int child : childrenOf(program))  // the decoder process too, when there is one
        decoders.push_back(child);
    const long long killed = nowMs();
    ASSERT_EQ(kill(program, SIGKILL), 0);
    // Left to its own limits, the decoder would spin for seconds of processor time.
    auto gone = [](int pid) { return processState(pid) == 0 || processState(pid) == 'Z'; };
    EXPECT_TRUE(pollUntil([&] { return std::all_of(decoders.begin(), decoders.end(), gone); }, 3000));
    RecordProperty("decoder_gone_ms", static_cast<int>(nowMs() - killed));
}

TEST_F(Decoder, FinishedPrefetchIsReapedWhileTheShowStandsIdle)
{
    picture("a.bmp", kRed);
    // Progressive and too low to be decoded reduced (11.5 MP): libjpeg holds its every
    // coefficient, and its decoder is at work long enough to be seen.
    ASSERT_EQ(runProgram({"convert", "-size", "16000x718", "xc:#00ff00", "-interlace", "JPEG",
                          folder.file("pictures/b.jpg")}),
              0);
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    const int program = dova.programId();
    ASSERT_TRUE(pollUntil([&] { return decodersOf(program).size() == 1; }, 20000));
    // No input comes: the idle show itself collects the finished child.
    EXPECT_TRUE(pollUntil([&] { return decodersOf(program).empty(); }, 120000));
    dova.press(R);
    EXPECT_TRUE(waitFilled(dova, kGreen));
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
}

// A file that failed is skipped without being opened again, on the next pass and for the
// prefetch alike.
TEST_F(Decoder, FailedFileIsNotOpenedAgainInTheSameShow)
{
    picture("a.bmp", kRed);
    const std::string bad = folder.file("pictures/b.png");
    folder.writeFile("pictures/b.png", "not a picture");
    picture("c.bmp", kGreen);
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, bad.c_str(), IN_OPEN), 0);
    auto opens = [&] {
        int n = 0;
        alignas(inotify_event) char buf[4096];
        for (ssize_t got; (got = read(watch, buf, sizeof buf)) > 0;)
            for (char* p = buf; p < buf + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
                ++n;
        return n;
    };
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    dova.press(R);
    ASSERT_TRUE(waitFilled(dova, kGreen));
    EXPECT_GT(opens(), 0);
    dova.press(R);
    ASSERT_TRUE(waitFilled(dova, kRed));
    dova.press(R);
    ASSERT_TRUE(waitFilled(dova, kGreen));
    EXPECT_EQ(opens(), 0);
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
    close(watch);
}

namespace {

// Stops a test's helper thread and joins it on every way out of the test.
struct Joined {
    std::atomic<bool>& stop;
    std::thread& thread;
    ~Joined()
    {
        stop = true;
        thread.join();
    }
};

}  // namespace

// Every decoder child killed once from outside, as the out-of-memory killer would: no good
// picture is taken for a bad one, and each is still shown.
TEST_F(Decoder, EveryChildKilledOnceFromOutsideLeavesEveryPictureShown)
{
    const Rgb colours[] = {kRed, kGreen, kBlue, Rgb{255, 255, 0}, Rgb{255, 0, 255}, Rgb{255, 255, 255}};
    const int count = 6;
    std::set<std::string> files;
    for (int i = 0; i < count; ++i) {
        char hex[8];
        snprintf(hex, sizeof hex, "#%02x%02x%02x", colours[i].r, colours[i].g, colours[i].b);
        const std::string file = folder.file("pictures/" + std::string(1, char('a' + i)) + ".jpg");
        // Progressive, 3 MP: each decode lasts long enough to be caught.
        ASSERT_EQ(runProgram({"convert", "-size", "2000x1500", std::string("xc:") + hex, "-interlace", "JPEG", file}), 0);
        files.insert(file);
    }
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_TRUE(dova.waitFor(isMenu)) << dova.errors();
    const int program = dova.programId();
    std::atomic<bool> stop{false};
    std::set<std::string> killed;  // the killer's own
    std::atomic<int> kills{0};
    std::thread killer([&] {
        while (!stop) {
            for (int pid : decodersOf(program)) {
                char target[512];
                const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/fd/1").c_str(), target, sizeof target);
                const std::string file = n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
                if (files.count(file) && killed.insert(file).second && kill(pid, SIGKILL) == 0)
                    ++kills;
            }
            usleep(1000);
        }
    });
    const Joined join{stop, killer};
    ASSERT_TRUE(dova.key("Return"));
    auto shownIndex = [&](const Image& img) {
        for (int i = 0; i < count; ++i)
            if (filled(img, colours[i]))
                return i;
        return -1;
    };
    std::set<int> seen;
    int at = -1;
    for (int step = 0; step < 3 * count && seen.size() < size_t(count); ++step) {
        if (step > 0)
            dova.press(R);
        int now = -1;
        ASSERT_TRUE(dova.waitFor([&](const Image& i) { return (now = shownIndex(i)) >= 0 && now != at; }, 60000))
            << "step " << step << ", " << seen.size() << " shown";
        seen.insert(at = now);
    }
    EXPECT_EQ(seen.size(), size_t(count));
    RecordProperty("killed", kills.load());
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
}

namespace {

// The decoder process among the program's children; 0 when none.
int decoderProcessOf(int program)
{
    for (int pid : childrenOf(program)) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name) && name == "dova-decoder")
            return pid;
    }
    return 0;
}

int fromEnvironment(const char* name, int otherwise)
{
    const char* value = getenv(name);
    return value ? atoi(value) : otherwise;
}

}  // namespace

// Presses faster than a slowed decoder process takes requests fill the socket's queue: the
// show waits for room instead of taking that for a lost decoder. bench/decoder_presses.sh runs
// the full count (DOVA_PRESSES, DOVA_PRESS_MS, DOVA_STOPS=0 for a decoder left alone).
TEST_F(Decoder, FastPressesWithASlowedDecoderKeepTheDecoderProcess)
{
    const int presses = fromEnvironment("DOVA_PRESSES", 600);
    const int everyMs = fromEnvironment("DOVA_PRESS_MS", 5);
    const bool stops = fromEnvironment("DOVA_STOPS", 1) != 0;
    const Rgb colours[] = {kRed, kGreen, kBlue, Rgb{255, 255, 0}};
    for (int i = 0; i < 4; ++i)
        picture(std::string(1, char('a' + i)) + ".bmp", colours[i]);
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);
    Dova dova(display, folder);
    ASSERT_NO_FATAL_FAILURE(start(dova, kRed));
    const int program = dova.programId();
    const int decoder = decoderProcessOf(program);
    ASSERT_GT(decoder, 0);
    std::atomic<bool> stop{false};
    // Stopped and continued at random, for up to 30 ms at a time.
    std::thread slower([&] {
        unsigned seed = 31;
        while (stops && !stop) {
            usleep(1000 * (rand_r(&seed) % 20));
            kill(decoder, SIGSTOP);
            usleep(1000 * (rand_r(&seed) % 30));
            kill(decoder, SIGCONT);
        }
    });
    const Joined join{stop, slower};
    for (int i = 0; i < presses; ++i) {
        dova.press(R);
        usleep(1000 * everyMs);
    }
    stop = true;
    // Still serving: the next change is decoded, and by the same process.
    int at = -1;
    ASSERT_TRUE(dova.waitFor([&](const Image& img) {
        for (int i = 0; i < 4; ++i)
            if (filled(img, colours[i]))
                at = i;
        return at >= 0;
    }, 60000));
    // Pressed again each second: SDL drops presses while its queue is full after the storm.
    bool changed = false;
    for (int tries = 0; tries < 60 && !changed; ++tries) {
        dova.press(R);
        changed = dova.waitFor([&](const Image& img) { return !filled(img, colours[at]); }, 1000);
    }
    EXPECT_TRUE(changed);
    EXPECT_EQ(decoderProcessOf(program), decoder);
    EXPECT_EQ(processState(decoder) != 0 && processState(decoder) != 'Z', true);
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
}
