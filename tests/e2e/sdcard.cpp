// The SD-card folder as the device gets it: its start script starts the program through the
// bundled loader and libraries alone and keeps the run's messages beside it; the program draws
// its menu and answers the pad; every file it ships comes with its licence text.
#include "harness.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

using namespace e2e;

namespace {

namespace fs = std::filesystem;

std::string processName(int pid)
{
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return name;
}

std::vector<std::string> linesOf(const fs::path& file)
{
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string textOf(const fs::path& file)
{
    std::ostringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

bool holdsText(const fs::path& file)
{
    std::error_code ec;
    return fs::is_regular_file(file, ec) && fs::file_size(file, ec) > 0;
}

// The package's files that others made or that dova ships as a program: the program, the
// font, the plug-ins and every file in lib/, as paths relative to the package.
std::vector<std::string> shippedFiles(const fs::path& package)
{
    std::vector<std::string> files = {"dova", "Vera.ttf"};
    for (const char* folder : {"lib", "plugins"})
        for (const fs::directory_entry& e : fs::directory_iterator(package / folder))
            files.push_back(std::string(folder) + "/" + e.path().filename().string());
    return files;
}

// INDEX.txt's text for file: the first indented line after the line that names it.
std::string textNamedFor(const std::vector<std::string>& index, const std::string& file)
{
    auto it = std::find(index.begin(), index.end(), file);
    while (it != index.end() && it->rfind("  ", 0) != 0)
        ++it;
    return it == index.end() ? std::string() : it->substr(2);
}

}  // namespace

TEST(SdCard, StartScriptRunsTheProgramOnTheBundledLibrariesAndKeepsItsMessages)
{
    Display display;
    ASSERT_TRUE(display.ok());
    RunFolder folder(false);
    // The folder's own program and font in place of the build's links.
    fs::remove(folder.file("dova"));
    fs::remove(folder.file("Vera.ttf"));
    std::error_code ec;
    fs::copy(DOVA_SDCARD_DIR, folder.path(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks
                 | fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The last run's log goes; this run's holds the loader's reason for a plug-in that is none.
    folder.writeFile("dova.log", "from the run before\n");
    folder.writeFile("plugins/broken.so", "not a shared object\n");
    Options options;
    options.program = "./dova.gpe";
    // The bundled SDL draws only on a framebuffer: its in-memory one under emulation, watched
    // through the frames presented. An empty prefix keeps qemu from lending the sysroot's
    // libraries: only lib/ can serve.
    options.windowless = true;
    options.shimsThroughEmulator = true;
    options.env = {"QEMU_LD_PREFIX=", "SDL_VIDEODRIVER=dummy"};
    Dova dova(display, folder, options);
    ASSERT_TRUE(dova.waitFor(showsMenu, 60000)) << dova.errors() << folder.readFile("dova.log");
    // Named after the program, not the loader that runs it.
    EXPECT_EQ(processName(dova.processId()), "dova");
    dova.press(Gp2xButton::Start);  // "/mnt/sd" is not there: no pictures
    ASSERT_TRUE(dova.waitFor(showsNoPictures));
    // The screen drops what was pressed before it was drawn, and under emulation a press can
    // land between the frame and that drop: press until the program ends.
    int status = -1;
    for (int tries = 0; tries < 20 && status < 0; ++tries) {
        dova.press(Gp2xButton::Select);
        status = dova.wait(1000);
    }
    EXPECT_EQ(status, 0);
    // The registry's only messages are loader errors: the package's own plug-ins all load.
    const std::vector<std::string> log = linesOf(folder.file("dova.log"));
    ASSERT_FALSE(log.empty());
    for (const std::string& line : log)
        EXPECT_EQ(line.rfind("plugins/broken.so: ", 0), 0u) << line;
}

TEST(SdCard, EveryShippedFileHasItsLicenceText)
{
    const fs::path package = DOVA_SDCARD_DIR;
    const fs::path licences = package / "licenses";
    const std::vector<std::string> index = linesOf(licences / "INDEX.txt");
    ASSERT_FALSE(index.empty());
    std::set<std::string> texts;
    for (const std::string& file : shippedFiles(package)) {
        const std::string text = textNamedFor(index, file);
        const bool found = !text.empty() && holdsText(licences / text);
        EXPECT_TRUE(found) << file << ": no licence text in INDEX.txt";
        if (found)
            texts.insert(text);
    }
    // Each text states a copyright, and the shared licences it points to are here too.
    const std::regex common("common-licenses/([A-Za-z0-9.+-]*[A-Za-z0-9])");
    for (const std::string& text : texts) {
        const std::string body = textOf(licences / text);
        EXPECT_TRUE(std::regex_search(body, std::regex("copyright", std::regex::icase))) << text;
        for (std::sregex_iterator m(body.begin(), body.end(), common), end; m != end; ++m)
            EXPECT_TRUE(holdsText(licences / "common" / ((*m)[1].str() + ".txt"))) << text << " points to " << (*m)[0];
    }
}

TEST(SdCard, ItsOwnTextsFitTheDevicesFileViewer)
{
    const fs::path package = DOVA_SDCARD_DIR;
    for (const fs::path& text : {package / "README.txt", package / "licenses" / "INDEX.txt"}) {
        const std::vector<std::string> lines = linesOf(text);
        EXPECT_GT(lines.size(), 10u) << text;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_LE(lines[i].size(), 40u) << text.filename() << " line " << i + 1 << ": " << lines[i];
    }
}
