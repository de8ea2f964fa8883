// Picture scan: matching, order, links and loops, failures, and the pulsing progress message.
#include "filelist.h"
#include "testsupport.h"

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::list<std::string>* startupExtensions()
{
    return pictureExtensions();
}

// Opens the protected state for the tests.
class ProbeList : public FileList {
public:
    using FileList::FileList;
    using FileList::addEntry;
    using FileList::lastProgressTicks;
    using FileList::progressGrey;
    using FileList::progressGreyRising;
};

std::vector<std::string> scanned(FileList& list)
{
    std::set<std::string> files = list.getFiles();
    return std::vector<std::string>(files.begin(), files.end());
}

// A zero lastProgressTicks means "draw now" only once SDL has run for over 50 ms.
void blackScreen()
{
    while (SDL_GetTicks() <= 60)
        SDL_Delay(10);
    SDL_FillRect(testScreen(), nullptr, 0);
}

// Pixels that differ from black, and the brightest of them.
int litPixels(Uint16* brightest = nullptr)
{
    SDL_Surface* s = testScreen();
    int lit = 0;
    Uint16 max = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (pixelAt(s, x, y) != 0) {
                ++lit;
                max = pixelAt(s, x, y) > max ? pixelAt(s, x, y) : max;
            }
    if (brightest)
        *brightest = max;
    return lit;
}

// b.png and pics/a.jpg with inode numbers above 2^32, where a 32-bit readdir without large-file
// support fails with EOVERFLOW: an overlay over a tmpfs, whose inode numbers overlayfs tags in
// the high bits. It is mounted in a private user and mount namespace, kept by a helper process
// (ended with this process too); this process reaches it through /proc/<helper>/root.
class HighInodeTree {
public:
    HighInodeTree() : helper(-1), inode(0)
    {
        const std::string d = dir.path();
        const std::string script =
            "mkdir L U W M && mount -t tmpfs -o inode32 tmpfs L && mkdir L/pics"
            " && : >L/b.png && : >L/pics/a.jpg"
            " && mount -t overlay overlay -o lowerdir=L,upperdir=U,workdir=W,xino=on M"
            " && echo $$ && stat -c %i M/b.png && exec tail -f /dev/null --pid="
            + std::to_string(getpid());
        pipe = popen(("cd '" + d + "' && exec unshare --user --map-root-user --mount sh -c '"
                      + script + "' 2>/dev/null").c_str(), "r");
        if (pipe && fscanf(pipe, "%d %llu", &helper, &inode) == 2)
            root = "/proc/" + std::to_string(helper) + "/root" + d + "/M";
    }
    ~HighInodeTree()
    {
        if (helper > 0)
            kill(helper, SIGKILL);
        if (pipe)
            pclose(pipe);
    }
    HighInodeTree(const HighInodeTree&) = delete;
    HighInodeTree& operator=(const HighInodeTree&) = delete;
    // Empty when no such namespace could be made here.
    const std::string& path() const { return root; }
    unsigned long long inodeOfBPng() const { return inode; }

private:
    TempDir dir;  // outlives the helper: its destructor runs last
    FILE* pipe = nullptr;
    int helper;
    unsigned long long inode;
    std::string root;
};

}  // namespace

TEST(FileListScan, EntriesWithInodeNumbersAbove32BitsAreFound)
{
    EXPECT_EQ(sizeof(ino_t), 8u);
    EXPECT_EQ(sizeof(off_t), 8u);
    HighInodeTree tree;
    if (tree.path().empty())
        GTEST_SKIP() << "no overlay mount in a private user namespace on this machine";
    ASSERT_GT(tree.inodeOfBPng(), 0xFFFFFFFFull);
    FileList list(startupExtensions(), tree.path());
    EXPECT_EQ(scanned(list),
              (std::vector<std::string>{tree.path() + "/b.png", tree.path() + "/pics/a.jpg"}));
}

TEST(FileListScan, ByteOrderCaseBlindEndingsFoldersAndHiddenNames)
{
    TempDir t;
    const std::string r = t.path();
    for (const char* name : {"a.jpg", "B.jpg", "a/c.jpg", "PHOTO.JPG", "photo.Jpg", "photo.jpg.txt",
                             "photojpg", "holiday.jpg/inner.png", ".hidden.jpg",
                             ".thumbnails/t.jpeg", "deep/er/still/x.Gif", "a b.jpg", "new\nline.jpg",
                             "\xff\xfe.TGA", "notes.txt"})
        t.write(name, "x");
    t.mkdir("empty.png");
    FileList list(startupExtensions());
    list.scanDir(r);
    const std::vector<std::string> expected{
        r + "/.hidden.jpg", r + "/.thumbnails/t.jpeg", r + "/B.jpg", r + "/PHOTO.JPG",
        r + "/a b.jpg", r + "/a.jpg", r + "/a/c.jpg", r + "/deep/er/still/x.Gif",
        r + "/holiday.jpg/inner.png", r + "/new\nline.jpg", r + "/photo.Jpg", r + "/\xff\xfe.TGA"};
    EXPECT_EQ(scanned(list), expected);
    EXPECT_EQ(list.getNumberOfFiles(), 12);
}

TEST(FileListScan, FolderStringIsJoinedAsGiven)
{
    TempDir t;
    t.write("sub/a.jpg", "x");
    FileList list(startupExtensions(), t.path() + "/sub/");
    EXPECT_EQ(scanned(list), std::vector<std::string>{t.path() + "/sub//a.jpg"});
}

TEST(FileListScan, NoListAcceptsEveryNonFolderAndEmptyEndingEveryFile)
{
    TempDir t;
    t.write("plain", "x");
    t.write("sub/b.txt", "x");
    ASSERT_EQ(mkfifo((t.path() + "/pipe").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", (t.path() + "/device").c_str()), 0);
    const std::vector<std::string> all{t.path() + "/device", t.path() + "/pipe",
                                       t.path() + "/plain", t.path() + "/sub/b.txt"};
    FileList none;
    none.scanDir(t.path());
    EXPECT_EQ(scanned(none), all);
    FileList empty(new std::list<std::string>{".png", ""}, t.path());
    EXPECT_EQ(scanned(empty), all);
}

TEST(FileListScan, LinksAreFollowedLoopsCutAndDanglingLinksSkipped)
{
    TempDir t;
    const std::string r = t.path();
    t.write("x.jpg", "x");
    t.write("a/y.jpg", "x");
    t.mkdir("b");
    ASSERT_EQ(symlink("..", (r + "/a/up").c_str()), 0);            // loop to the top
    ASSERT_EQ(symlink(".", (r + "/self").c_str()), 0);             // loop to itself
    ASSERT_EQ(symlink("../a", (r + "/b/other").c_str()), 0);       // second path, no loop
    ASSERT_EQ(symlink("../x.jpg", (r + "/b/x2.jpg").c_str()), 0);  // link to a file
    ASSERT_EQ(symlink("missing.jpg", (r + "/gone.jpg").c_str()), 0);
    ASSERT_EQ(symlink("x.jpg/in", (r + "/through.jpg").c_str()), 0);  // path through a file
    FileList list(startupExtensions(), r);
    const std::vector<std::string> expected{r + "/a/y.jpg", r + "/b/other/y.jpg", r + "/b/x2.jpg",
                                            r + "/x.jpg"};
    EXPECT_EQ(scanned(list), expected);
}

namespace {

// A folder chain d/d/d/... with one picture per level, as deep as PATH_MAX allows; the
// paths expected, in byte order.
std::vector<std::string> makeDeepTree(const std::string& root)
{
    std::vector<std::string> expected;
    std::string folder = root;
    int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY);
    while (fd >= 0 && folder.size() + std::string("/p.jpg").size() < PATH_MAX) {
        expected.push_back(folder + "/p.jpg");
        close(openat(fd, "p.jpg", O_WRONLY | O_CREAT, 0644));
        mkdirat(fd, "d", 0755);
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        folder += "/d";
    }
    close(fd);
    std::sort(expected.begin(), expected.end());
    return expected;
}

}  // namespace

TEST(FileListScan, DeepTreeLosesNoPictureAtADescriptorLimitOf64)
{
    TempDir t;
    const std::vector<std::string> expected = makeDeepTree(t.path());
    ASSERT_GT(expected.size(), 1000u);
    pid_t child = fork();
    if (child == 0) {
        rlimit limit{64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
        FileList list(startupExtensions(), t.path());
        const std::vector<std::string> got = scanned(list);
        fprintf(stderr, "found %zu of %zu\n", got.size(), expected.size());
        _exit(got == expected ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(FileListScan, EntryTypesFromReaddirGiveTheSameAnswerAsStat)
{
    TempDir t;
    const std::string r = t.path();
    t.write("f.jpg", "x");
    t.write("d/in.jpg", "x");
    ASSERT_EQ(symlink("f.jpg", (r + "/lf.jpg").c_str()), 0);
    ASSERT_EQ(symlink("d", (r + "/ld.jpg").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (r + "/dangling.jpg").c_str()), 0);
    struct Case {
        const char* name;
        unsigned char type;
        bool trusted;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"f.jpg", DT_REG, true, {"/f.jpg"}},
        {"f.jpg", DT_UNKNOWN, true, {"/f.jpg"}},
        {"f.jpg", DT_REG, false, {"/f.jpg"}},
        {"d", DT_DIR, true, {"/d/in.jpg"}},
        {"d", DT_UNKNOWN, true, {"/d/in.jpg"}},
        {"d", DT_DIR, false, {"/d/in.jpg"}},
        {"lf.jpg", DT_LNK, true, {"/lf.jpg"}},
        {"ld.jpg", DT_LNK, true, {"/ld.jpg/in.jpg"}},
        {"dangling.jpg", DT_LNK, true, {}},
        {"dangling.jpg", DT_UNKNOWN, true, {}},
        {"missing.jpg", DT_REG, false, {}},
    };
    for (const Case& c : cases) {
        ProbeList list(startupExtensions());
        list.addEntry(r + "/" + c.name, c.type, c.trusted);
        std::vector<std::string> expected;
        for (const std::string& e : c.expected)
            expected.push_back(r + e);
        EXPECT_EQ(scanned(list), expected) << c.name << " type " << int(c.type);
    }
}

TEST(FileListScan, RepeatedScansAddUpUntilReset)
{
    TempDir t;
    t.write("one/a.jpg", "x");
    t.write("two/b.png", "x");
    FileList list(startupExtensions());
    list.scanDir(t.path() + "/one");
    list.scanDir(t.path() + "/two");
    list.scanDir(t.path() + "/one");
    EXPECT_EQ(scanned(list),
              (std::vector<std::string>{t.path() + "/one/a.jpg", t.path() + "/two/b.png"}));
    list.resetList();
    EXPECT_EQ(list.getNumberOfFiles(), 0);
    list.scanDir(t.path() + "/two");
    EXPECT_EQ(scanned(list), std::vector<std::string>{t.path() + "/two/b.png"});
}

TEST(FileListProgress, MissingFolderOrFileDrawsNothingAndKeepsTheList)
{
    TempDir t;
    t.write("a.jpg", "x");
    ProbeList list(startupExtensions());
    list.scanDir(t.path());
    for (const std::string& bad : {t.path() + "/missing", t.path() + "/a.jpg",
                                   t.path() + "/a.jpg/below"}) {
        blackScreen();
        list.lastProgressTicks = 0;
        list.scanDir(bad);
        EXPECT_EQ(litPixels(), 0) << bad;
        EXPECT_EQ(scanned(list), std::vector<std::string>{t.path() + "/a.jpg"});
    }
}

TEST(FileListProgress, FirstPassDrawsWhiteTextThenWaitsFiftyMilliseconds)
{
    TempDir t;
    t.write("a.jpg", "x");
    blackScreen();
    ProbeList list(startupExtensions());
    list.scanDir(t.path());
    Uint16 brightest = 0;
    const int lit = litPixels(&brightest);
    EXPECT_GT(lit, 100);
    EXPECT_EQ(brightest, screenRGB(255, 255, 255));
    for (int y = 0; y < testScreen()->h; ++y)
        for (int x = 0; x < testScreen()->w; ++x)
            if (pixelAt(testScreen(), x, y) != 0) {
                ASSERT_GE(x, 80);
                ASSERT_GE(y, 110);
                ASSERT_LT(y, 110 + 20);
            }
    EXPECT_EQ(list.progressGrey, 245);

    blackScreen();
    list.lastProgressTicks = SDL_GetTicks();
    list.scanDir(t.path());
    EXPECT_EQ(litPixels(), 0);
    EXPECT_EQ(list.progressGrey, 245);
}

TEST(FileListProgress, GreyPulsesThroughACycleOfThirtyTwoRedraws)
{
    TempDir t;
    ProbeList list;
    std::vector<int> drawn;
    for (int i = 0; i < 34; ++i) {
        blackScreen();
        list.lastProgressTicks = 0;
        const int grey = list.progressGrey;
        list.scanDir(t.path());  // an empty folder: exactly one redraw before its end
        Uint16 brightest = 0;
        litPixels(&brightest);
        EXPECT_EQ(brightest, screenRGB(grey, grey, grey)) << "redraw " << i;
        drawn.push_back(grey);
    }
    std::vector<int> expected;
    for (int g = 255; g >= 95; g -= 10)
        expected.push_back(g);
    for (int g = 105; g <= 255; g += 10)
        expected.push_back(g);
    expected.push_back(245);  // 32 redraws on, the cycle starts again
    EXPECT_EQ(drawn, expected);
    list.resetList();
    EXPECT_EQ(list.progressGrey, 255);
    EXPECT_EQ(list.progressGreyRising, 0);
    EXPECT_EQ(list.lastProgressTicks, 0u);
}
