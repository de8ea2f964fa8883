// The SD-card folder as the device gets it: its start script starts the program through the
// bundled loader and libraries alone, and the program draws its menu and answers keys.
#include "harness.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace e2e;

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
    options.pad = false;
    options.program = "./dova.gpe";
    // An empty prefix keeps qemu from lending the sysroot's libraries: only lib/ can serve.
    // x11 in place of the script's framebuffer default; the class name that the harness
    // finds the window by, since the process's executable is now the loader.
    options.env = {"QEMU_LD_PREFIX=", "SDL_VIDEODRIVER=x11", "SDL_VIDEO_X11_WMCLASS=dova"};
    Dova dova(display, folder, options);
    ASSERT_TRUE(dova.waitFor(showsMenu, 60000)) << dova.errors();
    EXPECT_EQ(dova.output(), "");  // the registry's only messages are loader errors
    ASSERT_TRUE(dova.key("Return"));  // "/mnt/sd" is not there: no pictures
    ASSERT_TRUE(dova.waitFor(showsNoPictures));
    ASSERT_TRUE(dova.key("ctrl+c"));
    EXPECT_EQ(dova.wait(), 0);
    EXPECT_EQ(dova.errors(), "");
}
