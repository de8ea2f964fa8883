// Start-up and exit of the real program: statuses, messages, hand-over to the device menu.
#include "harness.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

const char* kHandOver = "chdir(\"/usr/gp2x\")";

}  // namespace

TEST(StartUp, SdlFailureExitsOneWithMessageAndNoHandOver)
{
    Display display;
    ASSERT_TRUE(display.ok());
    RunFolder folder;
    Options options;
    options.traceExec = true;
    options.env = {"SDL_VIDEODRIVER=nosuchdriver"};
    Dova dova(display, folder, options);
    ASSERT_EQ(dova.wait(), 1);
    EXPECT_EQ(dova.errors().rfind("Couldn't initialize SDL: ", 0), 0u) << dova.errors();
    EXPECT_EQ(dova.trace().find(kHandOver), std::string::npos);
    EXPECT_EQ(dova.trace().find("gp2xmenu"), std::string::npos);
}

// On a desktop with no display and no framebuffer, SDL would fall back to drivers that draw
// in the terminal. The program ends as when the video mode is refused instead: status 2, one
// line, the hand-over, and nothing written to the terminal.
TEST(StartUp, WithoutAnyDisplayEndsTwoWithOneLineAndNothingOnTheTerminal)
{
    if (access("/dev/fb0", F_OK) == 0)
        GTEST_SKIP() << "this machine has a framebuffer";
    Display display;  // the harness's; the start script below drops it with the rest
    RunFolder folder(false);
    // A terminal type, which the text drivers would draw for, and a sanitizer build's or an
    // emulator's options are all the program gets.
    std::string script = "#!/bin/sh\nexec env -i TERM=xterm";
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "QEMU_LD_PREFIX", "QEMU_CPU"})
        if (const char* value = getenv(name))
            script += std::string(" '") + name + "=" + value + "'";
    folder.writeFile("bare", script + " ./dova\n");
    ASSERT_EQ(chmod(folder.file("bare").c_str(), 0755), 0);
    Options options;
    options.pad = false;
    options.traceExec = true;
    options.program = "./bare";
    Dova dova(display, folder, options);
    ASSERT_EQ(dova.wait(), 2) << dova.errors();
    const std::string errors = dova.errors();
    EXPECT_EQ(errors.rfind("Couldn't set 320x240x16 video mode: ", 0), 0u) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
    EXPECT_EQ(dova.output().find('\x1b'), std::string::npos) << dova.output().size() << " bytes";
    expectOneHandOver(dova.trace());
}

namespace {

const Rgb kCyan{0, 255, 255}, kYellow{255, 255, 0};

bool handedOver(const std::string& trace)
{
    return trace.find(kHandOver) != std::string::npos
        && trace.find("execve(\"/usr/gp2x/gp2xmenu\", [\"/usr/gp2x/gp2xmenu\"]") != std::string::npos;
}

bool mapsPadShim(int pid)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(DOVA_PADSHIM) != std::string::npos;
}

}  // namespace

// An X server started as users start it resets whenever its last client leaves; SDL's probe
// of the display is such a client. Each start here follows the end of the one before, and
// nothing else talks to the server (input comes through the pad), so every start meets a
// server that is idle or still resetting. Without the program's hold on the server one start
// in five failed; under an emulator (seconds a start) twelve starts still meet that with 93 %
// odds.
TEST(StartUp, StartsEveryTimeOnAServerThatResetsWhenIdle)
{
#ifdef DOVA_UNDER_EMULATION
    const int starts = 12;
#else
    const int starts = 50;
#endif
    Display display(true);
    ASSERT_TRUE(display.ok());
    RunFolder folder(false);
    int failed = 0;
    for (int start = 0; start < starts && failed < 3; ++start) {
        SCOPED_TRACE(start);
        Dova dova(display, folder);
        // SELECT ends the program from the menu; pressed until it does, since a press that
        // comes before the menu may be thrown away. A failed start has ended already.
        int status = -1;
        for (int tries = 0; tries < 300 && status == -1; ++tries) {
            dova.press(Gp2xButton::Select);
            status = dova.wait(200);
        }
        failed += status != 0;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(dova.errors(), "");
    }
}

TEST(StartUp, AlwaysOpensTheMenuFirstAndSelectLeavesWithoutSaving)
{
    Display display;
    RunFolder folder;
    Image(320, 240, Rgb{255, 0, 0}).writeBmp(folder.file("pictures/a.bmp"));
    folder.writeConfig(folder.file("pictures"), 5500, 0, 1, 0, 0, 3000);
    const std::string before = folder.readFile("dova.cfg");
    Options options;
    options.traceExec = true;
    Dova dova(display, folder, options);
    ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
    EXPECT_FALSE(mapsPadShim(dova.processId()));  // strace runs as it is; the pad is the program's
    dova.press(Gp2xButton::Select);
    EXPECT_EQ(dova.wait(), 0);
    EXPECT_TRUE(handedOver(dova.trace())) << dova.trace();
    EXPECT_EQ(folder.readFile("dova.cfg"), before);
}

TEST(StartUp, TitlesItsWindowDova)
{
    Display display;
    RunFolder folder(false);
    Dova dova(display, folder);
    ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
    std::string titled;
    run(display, {"xdotool", "search", "--name", "^dova$"}, &titled, ProgramErrors::hidden);
    EXPECT_NE(titled, "") << "no window is titled dova";
}

TEST(StartUp, WithoutPadOrSettingsTheKeyboardReachesTheNoPicturesScreen)
{
    Display display;
    RunFolder folder;
    Options options;
    options.pad = false;
    options.traceExec = true;
    Dova dova(display, folder, options);
    ASSERT_TRUE(dova.waitFor(showsMenu));
    ASSERT_TRUE(dova.key("Return"));  // "/mnt/sd" is not there: no pictures
    ASSERT_TRUE(dova.waitFor(showsNoPictures));
    ASSERT_TRUE(dova.key("Return"));
    ASSERT_TRUE(dova.waitFor(showsMenu));
    ASSERT_TRUE(dova.key("Return"));
    ASSERT_TRUE(dova.waitFor(showsNoPictures));
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
    EXPECT_EQ(dova.errors(), "");
    EXPECT_TRUE(handedOver(dova.trace()));
    EXPECT_EQ(folder.readFile("dova.cfg"), "/mnt/sd\n5000\n0\n0\n0\n0\n3000\n");
}

TEST(StartUp, ExecutableExportsHostServicesThatPluginsBindTo)
{
    std::string symbols;
    ASSERT_EQ(runProgram({"nm", "-D", "--defined-only", std::string(DOVA_BUILD_DIR) + "/dova"}, &symbols), 0);
    for (const char* name : {"_Z7sdlLockP11SDL_Surface", "_Z9sdlUnlockP11SDL_Surface",
                             "_Z19getPluginTimerValuei", "_Z14pluginMustExitv",
                             "_Z11sdlRotoZoomP11SDL_SurfaceS0_ffi"})
        EXPECT_NE(symbols.find(name), std::string::npos) << name;

    // A test-tree plug-in, loaded by dova's own registry, calls the clock and the abort test.
    Display display;
    RunFolder folder(false);
    folder.mkdirs("plugins");
    ASSERT_TRUE(folder.copyIn(std::string(DOVA_BUILD_DIR) + "/testplugins/fx_red.so", "plugins/fx_red.so"));
    Image(320, 240, Rgb{0, 0, 255}).writeBmp(folder.file("pictures/a.bmp"));
    Image(320, 240, Rgb{0, 255, 0}).writeBmp(folder.file("pictures/b.bmp"));
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 2, 10000);
    Options options;
    options.env = {"DOVA_FIXTURE_LOG=" + folder.file("fixture.log")};
    Dova dova(display, folder, options);
    ASSERT_TRUE(dova.waitFor(showsMenu));
    dova.press(Gp2xButton::Start);
    ASSERT_TRUE(dova.waitFor([](const Image& i) { return near(i.at(160, 120), Rgb{0, 0, 255}); }));
    dova.press(Gp2xButton::R);
    ASSERT_TRUE(dova.waitFor([](const Image& i) { return near(i.at(160, 120), Rgb{0, 255, 0}); }));
    const std::string log = folder.readFile("fixture.log");
    EXPECT_NE(log.find("fade Red 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("permille Red "), std::string::npos) << log;
}
