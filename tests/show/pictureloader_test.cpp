// The picture loader: same pixels as in-process, failures of every kind, prefetch reuse and
// dropping, the stop test, and the decode in the show's own process when no child can start.
#include "badpictures.h"
#include "decodertest.h"
#include "picturecheck.h"
#include "shownpicture.h"

#include <csignal>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef DOVA_HAVE_SECCOMP
#include <seccomp.h>
#endif

namespace {

class PictureLoaderTest : public DecoderTest {};

}  // namespace

TEST_P(PictureLoaderTest, ChildGivesTheSamePixelsAsDecodingInProcess)
{
    struct Case {
        int w, h, orientation;
    };
    for (const Case& c : {Case{200, 100, 0}, Case{100, 200, 2}, Case{640, 120, 0}, Case{90, 300, 1}}) {
        const std::string file = dir.write("p.bmp", bmp(c.w, c.h));
        SDL_Surface* plain = loadShownPicture(file, c.orientation, testScreen()->format);
        SDL_Surface* got = loader->load(file, c.orientation, nullptr);
        EXPECT_TRUE(samePixels(plain, got)) << c.w << "x" << c.h << " turn " << c.orientation;
        SDL_FreeSurface(plain);
        SDL_FreeSurface(got);
    }
    // A child that has published its picture is reaped just after the show hears of it.
    EXPECT_TRUE(childrenBecome(0));
}

TEST_P(PictureLoaderTest, EveryBadFileFailsAndLeavesNoChild)
{
    const std::string fifo = dir.path() + "/pipe.jpg";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> files = {
        dir.path() + "/missing.jpg", dir.write("garbage.png", "not a picture"), dir.write("empty.gif", ""),
        dir.mkdir("folder.jpg"), fifo, "/dev/zero",
        dir.write("crash.xpm", crashingXpm()), dir.write("crash.gif", crashingGif()),
        dir.write("hang.gif", hangingFile()),
        // In a sanitizer build the allocator gives null here too, and no report ends the test.
        dir.write("huge.bmp", impossibleAllocationFile()),
    };
    for (const std::string& file : files) {
        EXPECT_EQ(loader->load(file, 0, nullptr), nullptr) << file;
        EXPECT_TRUE(childrenBecome(0)) << file;
    }
}

// The kernel's files pass a regular-file check: the show's own memory, the kernel's log, a
// device's attribute. None is opened for a decoder, nor is an empty file.
TEST(OpenRegular, OnlyOrdinaryFilesWithContentOpen)
{
    TempDir dir;
    struct Case {
        const char* link;
        const char* target;
    };
    for (const Case& c : {Case{"mem.jpg", "/proc/self/mem"}, Case{"kmsg.png", "/proc/kmsg"},
                          Case{"sys.gif", "/sys/kernel/uevent_seqnum"}, Case{"status.bmp", "/proc/self/status"}}) {
        const std::string link = dir.path() + "/" + c.link;
        ASSERT_EQ(symlink(c.target, link.c_str()), 0);
        EXPECT_EQ(openRegular(link), -1) << c.target;
    }
    EXPECT_EQ(openRegular(dir.write("empty.jpg", "")), -1);
    const int fd = openRegular(dir.write("p.bmp", bmp(2, 2)));
    EXPECT_GE(fd, 0);
    close(fd);
}

// Guards the fixtures: each still does to a process that decodes it what it is kept for.
TEST_P(PictureLoaderTest, FixturesStillCrashOrHangAnInProcessDecode)
{
    struct Case {
        std::string name, bytes;
        int signal;
    };
    // 0: the row reader refuses it at once, where SDL_image would crash or hang.
    const Case cases[] = {{"crash.xpm", crashingXpm(), SIGSEGV}, {"crash.gif", crashingGif(), 0},
                          {"hang.gif", hangingGif(), 0},        {"hang.xcf", hangingFile(), SIGALRM},
                          {"slow.png", slowFile(), SIGALRM}};
    const int kReturned = 42;
    for (const Case& c : cases) {
        const std::string file = dir.write(c.name, c.bytes);
        const pid_t pid = fork();
        if (pid == 0) {
            signal(SIGSEGV, SIG_DFL);  // SDL's parachute would turn the crash into an exit
            signal(SIGALRM, SIG_DFL);
            alarm(3);  // a good decode of this size takes microseconds
            loadShownPicture(file, 0, testScreen()->format);
            _exit(kReturned);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        if (c.signal == 0)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kReturned) << c.name << " status " << status;
        else if (c.signal == SIGALRM)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << c.name << " status " << status;
        else  // a sanitizer build reports the fault and exits instead
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kReturned) << c.name;
    }
}

TEST_P(PictureLoaderTest, PrefetchedResultIsUsedOnlyForTheSameJob)
{
    const std::string a = dir.write("a.bmp", bmp(120, 60));
    const std::string b = dir.write("b.bmp", bmp(60, 120));
    SDL_Surface* aPlain = loadShownPicture(a, 0, testScreen()->format);
    SDL_Surface* aTurned = loadShownPicture(a, 1, testScreen()->format);
    SDL_Surface* bPlain = loadShownPicture(b, 0, testScreen()->format);

    // Used: the file is gone by the time it is asked for, yet the picture comes.
    loader->prefetch(a, 0);
    while (!loader->finished())
        loader->collect();
    ASSERT_EQ(unlink(a.c_str()), 0);
    SDL_Surface* got = loader->load(a, 0, nullptr);
    EXPECT_TRUE(samePixels(aPlain, got));
    SDL_FreeSurface(got);

    // Dropped: another file, or the same file turned otherwise.
    dir.write("a.bmp", bmp(120, 60));
    loader->prefetch(a, 0);
    got = loader->load(b, 0, nullptr);
    EXPECT_TRUE(samePixels(bPlain, got));
    SDL_FreeSurface(got);
    loader->prefetch(a, 0);
    got = loader->load(a, 1, nullptr);
    EXPECT_TRUE(samePixels(aTurned, got));
    SDL_FreeSurface(got);
    // A failed prefetch is a failed load, without decoding again.
    loader->prefetch(dir.write("bad.jpg", "bad"), 0);
    EXPECT_EQ(loader->load(dir.path() + "/bad.jpg", 0, nullptr), nullptr);

    SDL_FreeSurface(aPlain);
    SDL_FreeSurface(aTurned);
    SDL_FreeSurface(bPlain);
    EXPECT_TRUE(children().empty());
}

TEST_P(PictureLoaderTest, StopEndsTheWaitAndTheChild)
{
    const std::string file = dir.write("hang.gif", hangingFile());
    askedUntilStop = 5;
    EXPECT_EQ(loader->load(file, 0, &countdown), nullptr);
    EXPECT_EQ(askedUntilStop, 0);
    EXPECT_TRUE(childrenBecome(0));
}

// The child stamps the file it opens; given the stamp a file failed with, a child finding it
// so stops before decoding, and a file changed since (copied anew, edited, only touched) is
// decoded again. The show itself reads no file's status.
TEST_P(PictureLoaderTest, AFileThatFailedIsNotDecodedAgainUntilItChanges)
{
    const std::string bad = dir.write("bad.png", "not a picture");
    FileStamp failedAs;
    EXPECT_EQ(loader->load(bad, 0, nullptr), nullptr);
    EXPECT_FALSE(loader->unchanged());
    ASSERT_TRUE(loader->stampOf(&failedAs));
    EXPECT_EQ(failedAs.size, 13);
    EXPECT_EQ(loader->load(bad, 0, nullptr, &failedAs), nullptr);
    EXPECT_TRUE(loader->unchanged());

    // Copied anew as a picture: decoded.
    dir.write("bad.png", bmp(20, 10));
    SDL_Surface* got = loader->load(bad, 0, nullptr, &failedAs);
    EXPECT_NE(got, nullptr);
    EXPECT_FALSE(loader->unchanged());
    SDL_FreeSurface(got);
    // The same bytes again, only touched: tried again, and failing, not taken as unchanged.
    dir.write("bad.png", "not a picture");
    const timespec earlier[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, bad.c_str(), earlier, 0), 0);
    EXPECT_EQ(loader->load(bad, 0, nullptr, &failedAs), nullptr);
    EXPECT_FALSE(loader->unchanged());
    // Gone: nothing to compare, nor any stamp to remember.
    ASSERT_EQ(unlink(bad.c_str()), 0);
    EXPECT_EQ(loader->load(bad, 0, nullptr, &failedAs), nullptr);
    EXPECT_FALSE(loader->unchanged());
    EXPECT_FALSE(loader->stampOf(&failedAs));
    EXPECT_TRUE(childrenBecome(0));
}

// A kill from outside (the out-of-memory killer's) may not be the file's fault; a crash is.
TEST_P(PictureLoaderTest, ChildKilledFromOutsideIsToldFromOneThatFailedByItself)
{
    const std::string hang = dir.write("hang.gif", hangingFile());
    loader->prefetch(hang, 0);
    ASSERT_TRUE(childrenBecome(1));
    const pid_t child = children()[0];
    for (int tries = 0; tries < 500 && !onDescriptorOne(child, hang); ++tries)
        usleep(10000);
    kill(child, SIGKILL);
    EXPECT_EQ(loader->load(hang, 0, nullptr), nullptr);
    EXPECT_TRUE(loader->endedFromOutside());
    EXPECT_EQ(loader->load(dir.write("crash.xpm", crashingXpm()), 0, nullptr), nullptr);
    EXPECT_FALSE(loader->endedFromOutside());
    EXPECT_TRUE(childrenBecome(0));
}

#ifdef DOVA_HAVE_SECCOMP
TEST_P(PictureLoaderTest, WithoutChildrenThePictureIsDecodedInProcess)
{
    const std::string file = dir.write("p.bmp", bmp(200, 100));
    if (!platformContainment().filter)
        GTEST_SKIP() << "no system-call filter on this platform (emulation) to refuse new processes";
    SDL_Surface* plain = loadShownPicture(file, 0, testScreen()->format);
    const pid_t pid = fork();
    if (pid == 0) {
        // Every way of starting a process fails here, as when the process table is full.
        scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
        for (const char* name : {"fork", "vfork", "clone", "clone3"})
            if (seccomp_syscall_resolve_name(name) != __NR_SCMP_ERROR)
                seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EAGAIN), seccomp_syscall_resolve_name(name), 0);
        if (seccomp_load(ctx) != 0)
            _exit(2);
        PictureLoader inProcess(testScreen()->format);
        _exit(samePixels(plain, inProcess.load(file, 0, nullptr)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    SDL_FreeSurface(plain);
}
#endif

INSTANTIATE_TEST_SUITE_P(ChildrenForkedBy, PictureLoaderTest, testing::Values(false, true), forkedBy);
