// Every termination request ends the program promptly from every screen, with one hand-over
// to the device menu and no process of the show left behind.
#include "badpictures.h"
#include "harness.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <tuple>
#include <unistd.h>

using namespace e2e;

namespace {

const Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kYellow{255, 255, 0};
// The goal is half a second; this leaves room for a machine whose every core is busy.
const int kEndBoundMs = 5000;

enum class Screen { Menu, FolderChooser, NoPictures, Scan, Decode, Transition };

const char* nameOf(Screen s)
{
    const char* names[] = {"Menu", "FolderChooser", "NoPictures", "Scan", "Decode", "Transition"};
    return names[static_cast<int>(s)];
}

void PrintTo(Screen s, std::ostream* out)
{
    *out << nameOf(s);
}

bool showsChooser(const Image& img)
{
    return !showsMenu(img) && countNear(img, kYellow, 0, 0, 60, 14) > 10;
}

// The scan's pulsing grey "SCANNING FOR FILES..." on black.
bool showsScanning(const Image& img)
{
    const int w = 200, h = 18;
    return !showsMenu(img) && w * h - countNear(img, kBlack, 80, 108, w, h, 40) > 20;
}

// Yellow, the selected line's colour, in the band of rows [top, top + 30).
bool yellowIn(const Image& img, int top)
{
    return countNear(img, kYellow, 10, top, 200, 30) > 10;
}

bool sameBand(const Image& a, const Image& b, int top)
{
    for (int y = top; y < top + 30; ++y)
        for (int x = 0; x < 320; ++x)
            if (!near(a.at(x, y), b.at(x, y), 0))
                return false;
    return true;
}

class Termination : public testing::TestWithParam<std::tuple<Screen, int>> {
protected:
    Termination() : folder(false) {}

    void picture(const std::string& name, Rgb c) { Image(320, 240, c).writeBmp(folder.file("pictures/" + name)); }

    // A tree whose every folder links twice to the next: the scan walks 2^24 paths.
    void endlessTree()
    {
        std::string level = "tree";
        for (int depth = 0; depth < 24; ++depth) {
            folder.mkdirs(level + "/n");
            for (const char* link : {"/a", "/b"})
                ASSERT_EQ(symlink("n", folder.file(level + link).c_str()), 0);
            level += "/n";
        }
    }

    // Lays out the run folder for the screen, before the program starts.
    void prepare(Screen screen)
    {
        std::string shown = folder.file("pictures");
        unsigned fadeTime = 1000;
        int plugin = 0;
        switch (screen) {
        case Screen::Menu:
        case Screen::FolderChooser: picture("a.bmp", kRed); break;
        case Screen::NoPictures: break;
        case Screen::Scan: ASSERT_NO_FATAL_FAILURE(endlessTree()); shown = folder.file("tree"); break;
        case Screen::Decode:
            folder.writeFile("pictures/a.png", slowFile());
            picture("b.bmp", kGreen);
            break;
        case Screen::Transition:
            picture("a.bmp", kRed);
            picture("b.bmp", kGreen);
            folder.mkdirs("plugins");
            ASSERT_TRUE(folder.copyIn(std::string(DOVA_BUILD_DIR) + "/testplugins/fx_timed.so", "plugins/fx_timed.so"));
            plugin = 2;  // None, Random, Timed
            fadeTime = 600000;
            break;
        }
        folder.writeConfig(shown, 0, 0, 1, 0, plugin, fadeTime);
    }

    // Leads the running program to the screen.
    void reach(Dova& dova, Screen screen)
    {
        ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
        switch (screen) {
        case Screen::Menu: {
            // An edit that must not reach the settings file: the delay, one line down, up 1 s.
            dova.press(Gp2xButton::Down);
            ASSERT_TRUE(dova.waitFor([](const Image& i) { return !yellowIn(i, 25) && yellowIn(i, 55); }));
            const Image before = dova.screenshot();
            dova.press(Gp2xButton::Right);
            ASSERT_TRUE(dova.waitFor([&](const Image& i) { return showsMenu(i) && !sameBand(i, before, 55); }));
            break;
        }
        case Screen::FolderChooser:
            dova.press(Gp2xButton::B);
            ASSERT_TRUE(dova.waitFor(showsChooser));
            break;
        case Screen::NoPictures:
            dova.press(Gp2xButton::Start);
            ASSERT_TRUE(dova.waitFor(showsNoPictures));
            break;
        case Screen::Scan:
            dova.press(Gp2xButton::Start);
            ASSERT_TRUE(dova.waitFor(showsScanning));
            break;
        case Screen::Decode:
            dova.press(Gp2xButton::Start);
            // The first picture has no prefetch: once a decoder has it open, the show waits.
            ASSERT_TRUE(someProcessHasOpen(folder.file("pictures/a.png"), 20000));
            break;
        case Screen::Transition:
            dova.press(Gp2xButton::Start);
            ASSERT_TRUE(dova.waitFor([](const Image& i) { return filled(i, kRed); }));
            dova.press(Gp2xButton::R);
            ASSERT_TRUE(pollUntil([&] { return folder.readFile("transition.log").find("start") != std::string::npos; },
                                  20000));
            break;
        }
    }

    Display display;
    RunFolder folder;
};

}  // namespace

TEST_P(Termination, EndsPromptlyWithOneHandOverAndNoProcessLeft)
{
    const Screen screen = std::get<0>(GetParam());
    const int signal = std::get<1>(GetParam());
    ASSERT_NO_FATAL_FAILURE(prepare(screen));
    Options options;
    options.traceExec = true;
    options.env = {"DOVA_FIXTURE_LOG=" + folder.file("transition.log")};
    Dova dova(display, folder, options);
    ASSERT_NO_FATAL_FAILURE(reach(dova, screen));
    const int program = dova.programId();
    ASSERT_GT(program, 0);
    const std::string before = folder.readFile("dova.cfg");

    const long long sent = nowMs();
    ASSERT_EQ(kill(program, signal), 0);
    const int status = dova.wait(60000);
    const long long endedMs = nowMs() - sent;
    EXPECT_EQ(status, 0) << dova.errors();
    EXPECT_LT(endedMs, kEndBoundMs);
    RecordProperty("ended_ms", static_cast<int>(endedMs));
    expectOneHandOver(dova.trace());
    EXPECT_EQ(processGroup(dova.processId()), std::vector<int>{});
    // Unsaved menu edits are dropped: the settings file is as it was.
    EXPECT_EQ(folder.readFile("dova.cfg"), before);
}

INSTANTIATE_TEST_SUITE_P(EveryScreenAndSignal, Termination,
                         testing::Combine(testing::Values(Screen::Menu, Screen::FolderChooser, Screen::NoPictures,
                                                          Screen::Scan, Screen::Decode, Screen::Transition),
                                          testing::Values(SIGTERM, SIGINT, SIGHUP)),
                         [](const testing::TestParamInfo<std::tuple<Screen, int>>& info) {
                             const int sig = std::get<1>(info.param);
                             return std::string(nameOf(std::get<0>(info.param)))
                                    + (sig == SIGTERM ? "Term" : sig == SIGINT ? "Int" : "Hup");
                         });

// The device menu replaces the show, and nothing could end the decoder process after that:
// the show waits for it to end (its SIGCHLD) before it starts the menu.
TEST(HandOver, EndsTheDecoderProcessBeforeStartingTheDeviceMenu)
{
    Display display;
    RunFolder folder(false);
    Options options;
    options.traceExec = true;
    Dova dova(display, folder, options);
    ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
    int decoder = 0;
    for (int child : childrenOf(dova.programId())) {
        std::string comm;
        std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), comm);
        decoder = comm == "dova-decoder" ? child : decoder;
    }
    ASSERT_GT(decoder, 0) << "no decoder process";
    dova.press(Gp2xButton::Select);
    ASSERT_EQ(dova.wait(), 0) << dova.errors();
    const std::string trace = dova.trace();
    expectOneHandOver(trace);
    const size_t ended = trace.find("si_pid=" + std::to_string(decoder) + ",");
    ASSERT_NE(ended, std::string::npos) << trace;
    EXPECT_LT(ended, trace.find("chdir(\"/usr/gp2x\")")) << trace;
}
