// Settings file: reading every kind of content, writing and reading back, replacing it safely.
#include "settingsfile.h"
#include "testsupport.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A record unlike the defaults, so that what readConfig leaves alone shows.
Config startRecord()
{
    Config c;
    c.path = "/start";
    c.delay = 9;
    c.orientation = c.displayOrder = c.showFilename = c.fadePlugin = 9;
    c.fadePluginNames = {"None", "Randon", "wipe"};
    c.fadeTime = 9;
    return c;
}

struct Expected {
    std::string path;  // "$" stands for the temporary folder
    unsigned int delay;
    int orientation, displayOrder, showFilename, fadePlugin;
    unsigned int fadeTime;
};

std::string expand(std::string text, const std::string& dir)
{
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + dir.size()))
        text.replace(at, 1, dir);
    return text;
}

// The start record as readConfig should leave it: the expected values, the names untouched.
Config recordOf(const Expected& e, const std::string& dir)
{
    Config c = startRecord();
    c.path = expand(e.path, dir);
    c.delay = e.delay;
    c.orientation = e.orientation;
    c.displayOrder = e.displayOrder;
    c.showFilename = e.showFilename;
    c.fadePlugin = e.fadePlugin;
    c.fadeTime = e.fadeTime;
    return c;
}

}  // namespace

TEST(ReadConfig, FileContents)
{
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file; "$" stands for the temporary folder
        Expected want;
    };
    const Case cases[] = {
        {"no file", nullptr, {"/start", 9, 9, 9, 9, 9, 9}},
        {"empty file", "", {"/start", 5000, 0, 0, 0, 0, 3000}},
        {"path only", "$/pics\n", {"$/pics", 5000, 0, 0, 0, 0, 3000}},
        {"path without line end", "$/pics", {"$/pics", 5000, 0, 0, 0, 0, 3000}},
        {"missing folder", "$/gone\n1\n2\n0\n1\n3\n7\n", {"/start", 1, 2, 0, 1, 3, 7}},
        {"file as path", "$/pics/file.txt\n", {"$/pics/file.txt", 5000, 0, 0, 0, 0, 3000}},
        {"spaces in path", "$/my pics\n1000\n1\n1\n1\n2\n2000\n", {"$/my pics", 1000, 1, 1, 1, 2, 2000}},
        {"trailing letters", "$/pics\n12abc\n1x\n", {"$/pics", 12, 1, 0, 0, 0, 3000}},
        {"letters only", "$/pics\nabc\nx\n-\n+\n", {"$/pics", 0, 0, 0, 0, 0, 3000}},
        {"extra lines", "$/pics\n1\n2\n1\n1\n2\n3\n99\n98\n", {"$/pics", 1, 2, 1, 1, 2, 3}},
        {"blank lines and tabs", "$/pics\n\n 4000\t2\n\n\n1 0 1\n500\n", {"$/pics", 4000, 2, 1, 0, 1, 500}},
        {"signs", "$/pics\n+7\n-3\n-1\n+1\n-2\n-1000\n",
         {"$/pics", 7, -3, -1, 1, -2, static_cast<unsigned int>(-1000)}},
        {"out-of-range choices", "$/pics\n5000\n7\n2\n5\n40\n3000\n", {"$/pics", 5000, 7, 2, 5, 40, 3000}},
        {"full unsigned range", "$/pics\n4294967295\n2147483647\n-2147483648\n0\n0\n4294967295\n",
         {"$/pics", 4294967295u, INT_MAX, INT_MIN, 0, 0, 4294967295u}},
        {"CR LF line ends, as from a PC", "$/my pics\r\n1000\r\n1\r\n1\r\n1\r\n2\r\n2000\r\n",
         {"$/my pics", 1000, 1, 1, 1, 2, 2000}},
        {"only the path line ends in CR", "$/pics\r\n", {"$/pics", 5000, 0, 0, 0, 0, 3000}},
        {"huge numbers clamp", "$/pics\n99999999999999999999\n99999999999\n-99999999999\n0\n0\n-99999999999\n",
         {"$/pics", 4294967295u, INT_MAX, INT_MIN, 0, 0, 2147483648u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("pics/file.txt", "x");
        dir.mkdir("my pics");
        ScopedChdir here(dir.path());
        if (c.content)
            dir.write("dova.cfg", expand(c.content, dir.path()));
        Config got = startRecord();
        readConfig(&got);
        EXPECT_EQ(got, recordOf(c.want, dir.path()));
    }
}

// stat stops at a NUL: "pics\0junk" would pass as "pics", and every picture path be cut there.
TEST(ReadConfig, FolderLineHoldingNulNamesNoFolder)
{
    TempDir dir;
    dir.mkdir("pics");
    ScopedChdir here(dir.path());
    for (const std::string& line : {dir.path() + "/pics" + std::string(1, '\0') + "junk",
                                    dir.path() + "/pics" + std::string(1, '\0')}) {
        dir.write("dova.cfg", line + "\n1000\n1\n");
        Config got = startRecord();
        readConfig(&got);
        EXPECT_EQ(got.path, "/start");
        EXPECT_EQ(got.delay, 1000u);
        EXPECT_EQ(got.orientation, 1);
    }
}

TEST(SaveConfig, WritesSevenLinesThatReadBackTheSame)
{
    TempDir dir;
    ScopedChdir here(dir.path());
    Config defaults;
    setConfigDefaults(&defaults);
    saveConfig(defaults);
    EXPECT_EQ(readFile("dova.cfg"), "/mnt/sd\n5000\n0\n0\n0\n0\n3000\n");

    Config records[3];
    records[0].path = dir.mkdir("my pics");
    records[0].delay = 0;
    records[0].orientation = 2;
    records[0].displayOrder = 1;
    records[0].showFilename = 1;
    records[0].fadePlugin = 16;
    records[0].fadeTime = 1000;
    records[1].path = dir.path();
    records[1].delay = 4294967295u;
    records[1].fadeTime = 4294967000u;
    records[2].path = dir.mkdir(" lead-space");
    records[2].orientation = -1;  // written signed, read back signed
    for (const Config& written : records) {
        SCOPED_TRACE(written.path);
        saveConfig(written);
        Config read = startRecord();
        readConfig(&read);
        Config want = written;
        want.fadePluginNames = read.fadePluginNames;  // never stored in the file
        EXPECT_EQ(read, want);
        EXPECT_FALSE(exists("dova.cfg.tmp"));
    }
}

// A line feed would shift the numbers; a NUL would survive every restart. Neither is written.
TEST(SaveConfig, PathThatNoLineCanHoldIsLeftOut)
{
    TempDir dir;
    ScopedChdir here(dir.path());
    const std::string pics = dir.mkdir("pics");
    for (const std::string& path : {dir.mkdir("two\nlines"), pics + std::string(1, '\0') + "junk"}) {
        Config c;
        setConfigDefaults(&c);
        c.path = path;
        c.delay = 7000;
        c.orientation = 1;
        saveConfig(c);
        EXPECT_EQ(readFile("dova.cfg"), "\n7000\n1\n0\n0\n0\n3000\n");
        Config read = startRecord();
        readConfig(&read);
        EXPECT_EQ(read.path, "/start");
        EXPECT_EQ(read.delay, 7000u);
        EXPECT_EQ(read.orientation, 1);
    }
}

// The old file must survive a save that cannot finish, whatever stops it.
TEST(SaveConfig, FailedWriteLeavesTheOldFileWhole)
{
    const std::string old = "/old/folder\n1000\n1\n1\n1\n1\n2000\n";
    Config c;
    setConfigDefaults(&c);
    c.path = std::string(4000, 'p');  // larger than the file size limit below

    {   // the temporary name is taken by a folder: nothing can be created
        TempDir dir;
        ScopedChdir here(dir.path());
        dir.write("dova.cfg", old);
        dir.mkdir("dova.cfg.tmp");
        saveConfig(c);
        EXPECT_EQ(readFile("dova.cfg"), old);
    }
    {   // the disk fills half-way through the write (file size limit, signal ignored)
        TempDir dir;
        ScopedChdir here(dir.path());
        dir.write("dova.cfg", old);
        pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{1000, 1000};
            setrlimit(RLIMIT_FSIZE, &limit);
            saveConfig(c);
            _exit(0);
        }
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(readFile("dova.cfg"), old);
        EXPECT_FALSE(exists("dova.cfg.tmp"));
    }
    {   // a link left under the temporary name is not written through
        TempDir dir;
        ScopedChdir here(dir.path());
        dir.write("dova.cfg", old);
        dir.write("victim", "keep");
        ASSERT_EQ(symlink("victim", "dova.cfg.tmp"), 0);
        saveConfig(c);
        EXPECT_EQ(readFile("victim"), "keep");
        EXPECT_EQ(readFile("dova.cfg").substr(0, 4), "pppp");
    }
}

// A FIFO would wait for a writer, a device or a huge file never end: only a regular file is
// read, and only its first 64 KB.
TEST(ReadConfig, OnlyTheFirst64KBOfARegularFile)
{
    struct Case {
        const char* name;
        void (*make)(const TempDir& dir);
        bool read;  // false: the record is untouched
    };
    const Case cases[] = {
        {"fifo", [](const TempDir&) { ASSERT_EQ(mkfifo("dova.cfg", 0644), 0); }, false},
        {"link to /dev/zero", [](const TempDir&) { ASSERT_EQ(symlink("/dev/zero", "dova.cfg"), 0); }, false},
        {"folder", [](const TempDir& dir) { dir.mkdir("dova.cfg"); }, false},
        {"link loop", [](const TempDir&) { ASSERT_EQ(symlink("dova.cfg", "dova.cfg"), 0); }, false},
        {"numbers past 64 KB", [](const TempDir& dir) { dir.write("dova.cfg", std::string(65536, 'a') + "\n1\n2\n"); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ScopedChdir here(dir.path());
        ASSERT_NO_FATAL_FAILURE(c.make(dir));
        Config got = startRecord();
        readConfig(&got);
        EXPECT_EQ(got, c.read ? recordOf({"/start", 5000, 0, 0, 0, 0, 3000}, dir.path()) : startRecord());
    }
    TempDir dir;
    ScopedChdir here(dir.path());
    dir.write("dova.cfg", dir.path() + "\n1\n2\n" + std::string(65536, ' ') + "3\n");  // the third number lies past 64 KB
    Config got = startRecord();
    readConfig(&got);
    EXPECT_EQ(got, recordOf({"$", 1, 2, 0, 0, 0, 3000}, dir.path()));
}

// The menu's save replaces a writable regular file or none; anything else, and a file made
// read-only (tests run as root too: the rename would pass), is left as it is.
TEST(SaveConfig, ReplacesOnlyAWritableRegularFileOrNone)
{
    Config c;
    setConfigDefaults(&c);
    const std::string saved = "/mnt/sd\n5000\n0\n0\n0\n0\n3000\n";
    struct Case {
        const char* name;
        void (*make)(const TempDir& dir);
        bool replaced;
    };
    const Case cases[] = {
        {"none", [](const TempDir&) {}, true},
        {"regular", [](const TempDir& dir) { dir.write("dova.cfg", "old\n"); }, true},
        {"dangling link", [](const TempDir&) { ASSERT_EQ(symlink("gone", "dova.cfg"), 0); }, true},
        {"fifo", [](const TempDir&) { ASSERT_EQ(mkfifo("dova.cfg", 0644), 0); }, false},
        {"link to /dev/zero", [](const TempDir&) { ASSERT_EQ(symlink("/dev/zero", "dova.cfg"), 0); }, false},
        {"folder", [](const TempDir& dir) { dir.mkdir("dova.cfg"); }, false},
        {"link loop", [](const TempDir&) { ASSERT_EQ(symlink("dova.cfg", "dova.cfg"), 0); }, false},
        {"read-only", [](const TempDir& dir) { ASSERT_EQ(chmod(dir.write("dova.cfg", "old\n").c_str(), 0444), 0); },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        ScopedChdir here(dir.path());
        ASSERT_NO_FATAL_FAILURE(k.make(dir));
        struct stat before{};
        lstat("dova.cfg", &before);
        saveConfig(c);
        struct stat after{};
        lstat("dova.cfg", &after);
        if (k.replaced) {
            EXPECT_TRUE(S_ISREG(after.st_mode));
            EXPECT_EQ(readFile("dova.cfg"), saved);
        } else {
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mode, before.st_mode);
        }
        EXPECT_FALSE(exists("dova.cfg.tmp"));
    }
}

// A save killed half-way leaves dova.cfg.tmp; the next save takes it away, also when it may
// not replace the settings file.
TEST(SaveConfig, TemporaryFileLeftByAKillGoesAtTheNextSave)
{
    Config c;
    setConfigDefaults(&c);
    struct Case {
        const char* name;
        void (*make)(const TempDir& dir);
    };
    const Case cases[] = {
        {"none", [](const TempDir&) {}},
        {"regular", [](const TempDir& dir) { dir.write("dova.cfg", "old\n"); }},
        {"read-only", [](const TempDir& dir) { ASSERT_EQ(chmod(dir.write("dova.cfg", "old\n").c_str(), 0444), 0); }},
        {"folder", [](const TempDir& dir) { dir.mkdir("dova.cfg"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir dir;
        ScopedChdir here(dir.path());
        ASSERT_NO_FATAL_FAILURE(k.make(dir));
        dir.write("dova.cfg.tmp", "/half/way\n50");
        testing::internal::CaptureStderr();
        saveConfig(c);
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(exists("dova.cfg.tmp"));
    }
}

namespace {

// In a child, in a private mount namespace: a 64 KB tmpfs at dir holding dova.cfg (old), then
// filled up when full is set, or mounted read-only without dova.cfg when not; saveConfig there,
// its standard error in report. 0; 1 when the full card's old file was harmed; 77 when no such
// mount can be made here.
int saveOnSmallCard(const std::string& dir, const std::string& report, bool full, const std::string& old)
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
        || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0 || chdir(dir.c_str()) != 0)
        return 77;
    const int fd = open(full ? "dova.cfg" : "x", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, old.data(), old.size()) != ssize_t(old.size()))
        return 77;
    close(fd);
    const int filler = open("filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    const std::string block(4096, 'f');
    while (full && write(filler, block.data(), block.size()) > 0) {
    }
    close(filler);
    if (!full && (unlink("x") != 0 || unlink("filler") != 0
                  || mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0))
        return 77;
    const int err = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err < 0 || dup2(err, 2) != 2)
        return 77;
    Config c;
    setConfigDefaults(&c);
    saveConfig(c);
    // On the full card the old file is whole and nothing is left half-written.
    return full && (readFile("dova.cfg") != old || exists("dova.cfg.tmp")) ? 1 : 0;
}

}  // namespace

// A full card and a read-only one lose the menu's edits alike, and say so alike; the old file
// stays whole on the full one. Root in a private mount namespace, with a tmpfs for the card.
TEST(SaveConfig, FullOrReadOnlyCardSaysTheSettingsApplyToThisRunOnly)
{
    const std::string old = "/old/folder\n1000\n1\n1\n1\n1\n2000\n";
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "read-only");
        TempDir dir;
        const std::string card = dir.mkdir("card");
        const std::string report = dir.path() + "/stderr";
        const pid_t child = fork();
        if (child == 0)
            _exit(saveOnSmallCard(card, report, full, old));
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "no private tmpfs here (root only)";
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(readFile(report), full ? "dova: no room left for dova.cfg: the settings apply to this run only\n"
                                         : "dova: dova.cfg is read-only: the settings apply to this run only\n");
    }
}
