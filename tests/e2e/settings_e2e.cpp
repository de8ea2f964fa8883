// The settings file as an attacker or an unlucky user leaves it: whatever "dova.cfg" is, the
// menu comes up with what the file can give, and only a writable regular file is replaced.
#include "harness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace e2e;

namespace {

const Rgb kRed{255, 0, 0}, kYellow{255, 255, 0};

// The menu as it first shows with the settings of folder's dova.cfg (none: the defaults).
Image firstMenu(const Display& display, const RunFolder& folder)
{
    Dova dova(display, folder);
    Image menu;
    dova.waitFor([&](const Image& i) { return showsMenu(i) && !(menu = i).empty(); });
    dova.press(Gp2xButton::Select);
    EXPECT_EQ(dova.wait(), 0);
    return menu;
}

// A sparse 100 MB file: one letter, then NULs to the end.
void hugeWithoutLineEnd(const std::string& cfg)
{
    FILE* f = fopen(cfg.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputc('a', f);
    fclose(f);
    ASSERT_EQ(truncate(cfg.c_str(), 100 << 20), 0);
}

bool samePixels(const Image& a, const Image& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!near(a.at(x, y), b.at(x, y), 0))
                return false;
    return true;
}

// What dova.cfg is, as lstat and stat tell it.
std::string kindOf(const std::string& path)
{
    struct stat l, s;
    if (lstat(path.c_str(), &l) != 0)
        return "none";
    const std::string link = S_ISLNK(l.st_mode) ? "link to " : "";
    if (stat(path.c_str(), &s) != 0)
        return link + "nothing";
    return link + (S_ISREG(s.st_mode) ? "file" : S_ISDIR(s.st_mode) ? "folder" : S_ISFIFO(s.st_mode) ? "fifo" : "device");
}

}  // namespace

// Each starts the menu in the usual time with the defaults; the menu's save (START, here
// into the no-pictures screen, "/mnt/sd" being absent) replaces only the regular file; SELECT
// ends the program.
TEST(SettingsFile, AnythingNamedDovaCfgStartsTheMenuWithTheDefaults)
{
    struct Case {
        const char* name;
        void (*make)(const std::string& cfg);
        const char* kindAfterSave;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& cfg) { ASSERT_EQ(mkfifo(cfg.c_str(), 0644), 0); }, "fifo"},
        {"link to /dev/zero", [](const std::string& cfg) { ASSERT_EQ(symlink("/dev/zero", cfg.c_str()), 0); },
         "link to device"},
        {"100 MB without a line end", hugeWithoutLineEnd, "file"},
        {"folder", [](const std::string& cfg) { ASSERT_EQ(mkdir(cfg.c_str(), 0755), 0); }, "folder"},
        {"link loop", [](const std::string& cfg) { ASSERT_EQ(symlink("dova.cfg", cfg.c_str()), 0); },
         "link to nothing"},
    };
    Display display;
    ASSERT_TRUE(display.ok());
    Image defaults;
    {
        RunFolder folder(false);
        defaults = firstMenu(display, folder);
        ASSERT_FALSE(defaults.empty());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFolder folder(false);
        const std::string cfg = folder.file("dova.cfg");
        ASSERT_NO_FATAL_FAILURE(c.make(cfg));
        Dova dova(display, folder);
        Image menu;
        ASSERT_TRUE(dova.waitFor([&](const Image& i) { return showsMenu(i) && !(menu = i).empty(); }))
            << dova.errors();
        EXPECT_TRUE(samePixels(menu, defaults));
        dova.press(Gp2xButton::Start);
        ASSERT_TRUE(dova.waitFor(showsNoPictures));
        EXPECT_EQ(kindOf(cfg), c.kindAfterSave);
        if (std::string(c.kindAfterSave) == "file") {
            EXPECT_EQ(folder.readFile("dova.cfg"), "/mnt/sd\n5000\n0\n0\n0\n0\n3000\n");
        }
        dova.press(Gp2xButton::Start);
        ASSERT_TRUE(dova.waitFor(showsMenu));
        dova.press(Gp2xButton::Select);
        EXPECT_EQ(dova.wait(), 0);
        EXPECT_EQ(dova.errors(), "");
    }
}

// A settings file the user locked stays as it is, though the program runs as root here: the
// menu's edits apply to the run, and one line on standard error says why they were not saved.
TEST(SettingsFile, ReadOnlyFileIsLeftAsItIsAndTheEditsApplyToTheRun)
{
    Display display;
    RunFolder folder(false);
    Image(320, 240, kRed).writeBmp(folder.file("pictures/a.bmp"));
    folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 0, 1000);  // no caption
    const std::string cfg = folder.file("dova.cfg");
    ASSERT_EQ(chmod(cfg.c_str(), 0444), 0);
    const std::string before = folder.readFile("dova.cfg");
    Dova dova(display, folder);
    ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
    // Line 4, SHOW FILENAME, to Yes.
    for (int i = 0; i < 4; ++i)
        dova.press(Gp2xButton::Down);
    dova.press(Gp2xButton::Right);
    dova.press(Gp2xButton::Start);
    // The caption, yellow on the red picture's bottom rows.
    EXPECT_TRUE(dova.waitFor([](const Image& i) {
        return near(i.at(160, 100), kRed) && countNear(i, kYellow, 0, 220, 100, 20) > 10;
    }));
    dova.press(Gp2xButton::Select);
    EXPECT_EQ(dova.wait(), 0);
    EXPECT_EQ(folder.readFile("dova.cfg"), before);
    struct stat st;
    ASSERT_EQ(stat(cfg.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(dova.errors(), "dova: dova.cfg is read-only: the settings apply to this run only\n");
}
