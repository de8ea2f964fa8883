// Picture scan: matching, order, links and loops, failures, and asking progress to stop.
#include "filelist.h"
#include "testsupport.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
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
};

std::vector<std::string> scanned(FileList& list)
{
    std::set<std::string> files = list.getFiles();
    return std::vector<std::string>(files.begin(), files.end());
}

// Writes text whole to the existing file at path: the child's way to fill /proc files.
bool writeWhole(const char* path, const char* text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    const ssize_t size = ssize_t(strlen(text));
    const bool ok = fd >= 0 && write(fd, text, size_t(size)) == size;
    if (fd >= 0)
        close(fd);
    return ok;
}

bool touch(const char* path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    return fd >= 0 && close(fd) == 0;
}

// A private mount namespace whose mounts stay in it: in a private user namespace too, as root
// there (uidMap, gidMap); where no user namespace can be made (an emulator's threads refuse
// one), the mount namespace alone, which takes a process privileged in its own.
bool enterPrivateMounts(const char* uidMap, const char* gidMap)
{
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
        if (!writeWhole("/proc/self/setgroups", "deny") || !writeWhole("/proc/self/uid_map", uidMap)
            || !writeWhole("/proc/self/gid_map", gidMap))
            return false;
    } else if (unshare(CLONE_NEWNS) != 0) {
        return false;
    }
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// The helper child's work in dir, whose L, U, W and M exist: the overlay mounted at M, and
// the inode number of M/b.png. System calls only: the child of a threaded process must not
// allocate.
bool mountHighInodeTree(const char* dir, const char* uidMap, const char* gidMap,
                        unsigned long long* inode)
{
    struct stat st;
    if (!enterPrivateMounts(uidMap, gidMap) || chdir(dir) != 0
        || mount("tmpfs", "L", "tmpfs", 0, "inode32") != 0 || mkdir("L/pics", 0755) != 0
        || !touch("L/b.png") || !touch("L/pics/a.jpg")
        || mount("overlay", "M", "overlay", 0, "lowerdir=L,upperdir=U,workdir=W,xino=on") != 0
        || stat("M/b.png", &st) != 0)
        return false;
    *inode = st.st_ino;
    return true;
}

// Starts a helper child that mounts the tree below dir (whose L, U, W and M exist) and holds it
// until it is killed or this process ends. Its process id, with inode set, or -1 when no such
// mount could be made here.
pid_t startHighInodeHelper(const std::string& dir, unsigned long long* inode)
{
    const std::string uidMap = "0 " + std::to_string(getuid()) + " 1";
    const std::string gidMap = "0 " + std::to_string(getgid()) + " 1";
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return -1;
    const pid_t parent = getpid();
    const pid_t helper = fork();
    if (helper == 0) {
        close(channel[0]);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() == parent && mountHighInodeTree(dir.c_str(), uidMap.c_str(), gidMap.c_str(), inode)
            && write(channel[1], inode, sizeof *inode) == ssize_t(sizeof *inode))
            for (;;)
                pause();
        _exit(1);
    }
    close(channel[1]);
    // Eight bytes or none: the helper writes them in one go, or ends.
    ssize_t got;
    while ((got = read(channel[0], inode, sizeof *inode)) < 0 && errno == EINTR) {
    }
    close(channel[0]);
    if (helper > 0 && got != ssize_t(sizeof *inode)) {
        kill(helper, SIGKILL);
        waitpid(helper, nullptr, 0);
        return -1;
    }
    return helper;
}

// b.png and pics/a.jpg with inode numbers above 2^32, where a 32-bit readdir without large-file
// support fails with EOVERFLOW: an overlay over a tmpfs, whose inode numbers overlayfs tags in
// the high bits. The helper child holds it in its private namespaces; this process reaches it
// through /proc/<helper>/root.
class HighInodeTree {
public:
    HighInodeTree()
    {
        for (const char* folder : {"L", "U", "W", "M"})
            dir.mkdir(folder);
        helper = startHighInodeHelper(dir.path(), &inode);
        if (helper > 0)
            root = "/proc/" + std::to_string(helper) + "/root" + dir.path() + "/M";
        else
            inode = 0;
    }
    ~HighInodeTree()
    {
        if (helper > 0) {
            kill(helper, SIGKILL);
            waitpid(helper, nullptr, 0);
        }
    }
    HighInodeTree(const HighInodeTree&) = delete;
    HighInodeTree& operator=(const HighInodeTree&) = delete;
    // Empty when no such namespace could be made here.
    const std::string& path() const { return root; }
    unsigned long long inodeOfBPng() const { return inode; }

private:
    TempDir dir;  // outlives the helper: its destructor runs last
    pid_t helper = -1;
    unsigned long long inode = 0;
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

// Progress is asked before every entry read, at every level; a stop ends the whole scan at
// once, keeping what was found, and the next scan starts afresh.
TEST(FileListScan, ProgressIsAskedBeforeEveryEntryAndAStopEndsTheWholeScan)
{
    TempDir t;
    t.write("a.jpg", "x");
    t.write("b/c.jpg", "x");
    t.write("b/d/e.jpg", "x");
    struct Counter {
        int asked = 0;
        int stopAt = -1;
    } counter;
    const ScanProgress progress{[](void* c) {
        Counter* counter = static_cast<Counter*>(c);
        return ++counter->asked == counter->stopAt;
    }, &counter};
    FileList list(pictureExtensions());
    EXPECT_TRUE(list.scanDir(t.path(), &progress));
    EXPECT_EQ(list.getNumberOfFiles(), 3);
    // One readdir per entry, "." and ".." included, and one at each folder's end.
    const int reads = (2 + 2 + 1) + 3 * 2 + 3;
    EXPECT_EQ(counter.asked, reads);
    for (int stopAt = 1; stopAt <= reads; ++stopAt) {
        counter = Counter{0, stopAt};
        list.resetList();
        EXPECT_FALSE(list.scanDir(t.path(), &progress)) << stopAt;
        EXPECT_EQ(counter.asked, stopAt) << "nothing is asked after the stop";
        EXPECT_LT(list.getNumberOfFiles(), 3) << stopAt;
    }
    counter = Counter{};
    list.resetList();
    list.scanDir(t.path());  // the written form tells nobody and reads everything
    EXPECT_EQ(counter.asked, 0);
    EXPECT_EQ(list.getNumberOfFiles(), 3);
}

// The compact list against the plain form it replaces: a std::set of whole strings. Names
// close to each other in every way that matters to byte order: '.' and '-' before '/', a name
// that is a folder's prefix, bytes above 127, empty names, paths without a slash, a path added
// again, adding between reads.
TEST(PathStore, KeepsTheByteOrderAndTheOnceOnlyOfASetOfWholePaths)
{
    const char* parts[] = {"a", "a.jpg", "a-", "a0", "b", "B", ".", "\xff", "\x80x", "", "a b"};
    const int count = sizeof parts / sizeof parts[0];
    srand(77);
    PathStore store;
    std::set<std::string> plain;
    for (int batch = 0; batch < 4; ++batch) {
        for (int i = 0; i < 1500; ++i) {
            std::string path = rand() % 7 == 0 ? "" : "/r";
            for (int depth = rand() % 4; depth >= 0; --depth)
                path += (depth == 0 && path.empty() ? "" : "/") + std::string(parts[rand() % count]);
            ASSERT_TRUE(store.add(path)) << path;
            plain.insert(path);
        }
        store.settle();
        ASSERT_EQ(store.size(), plain.size()) << "batch " << batch;
        std::string got;
        size_t i = 0;
        for (const std::string& want : plain) {
            store.pathInto(i++, &got);
            ASSERT_EQ(got, want) << "at " << i - 1 << " of batch " << batch;
        }
        store.pathInto(store.size(), &got);
        EXPECT_EQ(got, "");
    }
    EXPECT_FALSE(store.add(std::string("a\0b", 3)));
    EXPECT_FALSE(store.add("/r/" + std::string(PathStore::kMaxPart + 1, 'n')));
    EXPECT_EQ(store.size(), plain.size());
}

// What was added after a mark goes, texts and folders with it; what came before stays.
TEST(PathStore, RollBackTakesBackWhatCameAfterTheMark)
{
    PathStore store;
    store.add("/one/a.jpg");
    store.add("/one/b.jpg");
    const PathStore::Mark mark = store.mark();
    const size_t bytes = store.bytes();
    for (int i = 0; i < 3000; ++i)
        store.add("/two/" + std::to_string(i) + ".jpg");
    store.rollBack(mark);
    EXPECT_EQ(store.bytes(), bytes);
    store.add("/one/c.jpg");
    store.settle();
    std::vector<std::string> got(store.size());
    for (size_t i = 0; i < got.size(); ++i)
        store.pathInto(i, &got[i]);
    EXPECT_EQ(got, (std::vector<std::string>{"/one/a.jpg", "/one/b.jpg", "/one/c.jpg"}));
}

namespace {

// A list with a bound of its own, as a small machine would have.
class BoundList : public FileList {
public:
    BoundList(size_t bound) : FileList(pictureExtensions()) { byteBound = bound; }
    size_t bytes() const { return files.bytes(); }
};

}  // namespace

// At its bound the scan keeps what it found, in order, reads no further and is no stop; a
// folder holding many folders counts their names while they wait. A list without the bound
// takes everything.
TEST(FileListScan, AtItsBoundTheScanKeepsWhatItFoundAndReadsNoFurther)
{
    TempDir t;
    std::vector<std::string> all;
    for (int d = 0; d < 5; ++d) {
        const std::string folder = t.mkdir("pictures/DCIM/" + std::to_string(100 + d) + "CANON");
        for (int p = 0; p < 400; ++p) {
            all.push_back(folder + "/IMG_" + std::to_string(1000 + d * 400 + p) + ".JPG");
            close(open(all.back().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        }
    }
    std::sort(all.begin(), all.end());
    for (int f = 0; f < 2000; ++f)
        t.mkdir("folders/" + std::string(100, 'f') + std::to_string(f));
    struct Case {
        const char* tree;
        size_t bound;
        bool full;
    };
    for (const Case& c : {Case{"pictures", 32 * 1024, true}, Case{"folders", 64 * 1024, true},
                          Case{"pictures", FileList::kCatalogueBytes, false}}) {
        SCOPED_TRACE(std::string(c.tree) + " in " + std::to_string(c.bound));
        int asked = 0;
        const ScanProgress progress{[](void* n) { return ++*static_cast<int*>(n) < 0; }, &asked};
        BoundList list(c.bound);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(list.scanDir(t.path() + "/" + c.tree, &progress));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(list.isFull(), c.full);
        EXPECT_EQ(said.find("more pictures than fit") != std::string::npos, c.full);
        EXPECT_LE(list.bytes(), c.bound + 16 * 1024);
        const std::vector<std::string> got = scanned(list);
        if (std::string(c.tree) == "pictures") {
            EXPECT_EQ(got.size() == all.size(), !c.full);
            EXPECT_GT(got.size(), c.full ? 500u : 0u);
            EXPECT_TRUE(std::includes(all.begin(), all.end(), got.begin(), got.end()));
        }
        // Every entry, "." and ".." and the end of each folder, but none after the bound.
        const int everything = c.tree == std::string("pictures") ? 2000 + 5 * 3 + (3 + 1) + (3 + 5) : 2000 + 3;
        if (c.full)
            EXPECT_LT(asked, everything);
        else
            EXPECT_EQ(asked, everything);
    }
}
