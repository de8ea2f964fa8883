// The SD-card folder as the device gets it: its start script starts the program through the
// bundled loader and libraries alone, and the program draws its menu and answers the pad.
#include "harness.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace e2e;

namespace {

std::string processName(int pid)
{
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
}

}  // namespace

TEST(SdCard, StartScriptRunsTheProgramOnTheBundledLibrariesAlone)
{
    Display display;
    ASSERT_TRUE(display.ok());
    RunFolder folder(false);
    // The folder's own program and font in place of the build's links.
    namespace fs = std::filesystem;
    fs::remove(folder.file("dova"));
    fs::remove(folder.file("Vera.ttf"));
    std::error_code ec;
    fs::copy(DOVA_SDCARD_DIR, folder.path(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks
                 | fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    Options options;
    options.program = "./dova.gpe";
    // The bundled SDL draws only on a framebuffer: its in-memory one under emulation, watched
    // through the frames presented. An empty prefix keeps qemu from lending the sysroot's
    // libraries: only lib/ can serve.
    options.windowless = true;
    options.shimsThroughEmulator = true;
    options.env = {"QEMU_LD_PREFIX=", "SDL_VIDEODRIVER=dummy"};
    Dova dova(display, folder, options);
    ASSERT_TRUE(dova.waitFor(showsMenu, 60000)) << dova.errors();
    EXPECT_EQ(dova.output(), "");  // the registry's only messages are loader errors
    // Named after the program, not the loader that runs it.
    EXPECT_EQ(processName(dova.processId()), "dova");
    dova.press(Gp2xButton::Start);  // "/mnt/sd" is not there: no pictures
    ASSERT_TRUE(dova.waitFor(showsNoPictures));
    dova.press(Gp2xButton::Select);
    EXPECT_EQ(dova.wait(), 0);
    EXPECT_EQ(dova.errors(), "");
}
