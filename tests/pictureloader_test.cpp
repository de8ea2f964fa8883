// The decoder process: same pixels as in-process, failures of every kind, the contained child,
// prefetch reuse and dropping, the quit test, the limits and the result check.
#include "badpictures.h"
#include "decoderprocess.h"
#include "memoryroom.h"
#include "pictureloader.h"
#include "picturecheck.h"
#include "picturesize.h"
#include "shownpicture.h"
#include "testsupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <memory>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef DOVA_HAVE_SECCOMP
#include <seccomp.h>
#endif

namespace {

// A 24-bit BMP whose pixel (x, y) is a colour made from x and y, so turns and cuts show.
std::string bmp(int w, int h)
{
    const int row = (w * 3 + 3) & ~3;
    std::string out(54 + row * h, '\0');
    auto put32 = [&](int at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<unsigned>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(w));
    put32(22, static_cast<unsigned>(h));
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            char* p = &out[54 + (h - 1 - y) * row + x * 3];
            p[0] = static_cast<char>(x * 7);
            p[1] = static_cast<char>(y * 5);
            p[2] = static_cast<char>(x + y);
        }
    return out;
}

// What a child here can be held to. qemu-user, which runs the ARM build's tests, keeps the
// address-space limit to itself (it needs the room) and refuses system-call filters.
struct Containment {
    bool addressSpace;
    bool filter;
};

bool inChild(bool (*probe)())
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(probe() ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Containment platformContainment()
{
    auto limitShows = [] {
        const rlimit as{1ull << 30, 1ull << 30};
        if (setrlimit(RLIMIT_AS, &as) != 0)
            return false;
        std::ifstream in("/proc/self/limits");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("Max address space         unlimited") == std::string::npos;
    };
    auto filterLoads = [] {
        sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        sock_fprog program{1, &allow};
        return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
               && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    };
    return Containment{inChild(limitShows), inChild(filterLoads)};
}

bool samePixels(SDL_Surface* a, SDL_Surface* b)
{
    if (!a || !b || a->w != b->w || a->h != b->h)
        return false;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (pixelAt(a, x, y) != pixelAt(b, x, y))
                return false;
    return true;
}

std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> pids;
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t pid;
    while (in >> pid)
        pids.push_back(pid);
    return pids;
}

std::string slurp(const std::string& path);

// Decoder children of this process: its own, or those of its decoder process.
std::vector<pid_t> children()
{
    std::vector<pid_t> pids;
    for (pid_t child : childrenOf(getpid())) {
        if (slurp("/proc/" + std::to_string(child) + "/comm") == "dova-decoder\n") {
            const std::vector<pid_t> grandchildren = childrenOf(child);
            pids.insert(pids.end(), grandchildren.begin(), grandchildren.end());
        } else {
            pids.push_back(child);
        }
    }
    return pids;
}

// The decoder process ends an abandoned child just after the show has asked, not before the
// show goes on; true once there are count decoder children.
bool childrenBecome(size_t count)
{
    for (int tries = 0; tries < 500 && children().size() != count; ++tries)
        usleep(10000);
    return children().size() == count;
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool onDescriptorOne(pid_t pid, const std::string& file)
{
    char target[512];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/fd/1").c_str(), target, sizeof target);
    return n > 0 && std::string(target, static_cast<size_t>(n)) == file;
}

// Ended: no such process, or only its exit status is left.
bool gone(pid_t pid)
{
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end == std::string::npos || stat.compare(end, 4, ") Z ") == 0;
}

int askedUntilNext = 0;
Interruption nextAfterCountdown()
{
    return --askedUntilNext <= 0 ? Interruption::Next : Interruption::None;
}

bool decoderProcessNamed()
{
    auto named = [] {
        const std::vector<pid_t> pids = childrenOf(getpid());
        return std::any_of(pids.begin(), pids.end(), [](pid_t pid) {
            return slurp("/proc/" + std::to_string(pid) + "/comm") == "dova-decoder\n";
        });
    };
    for (int tries = 0; tries < 500 && !named(); ++tries)
        usleep(10000);
    return named();
}

// Each case runs with the show forking its own decoder children and through the decoder process.
class PictureLoaderTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            ASSERT_TRUE(startDecoderProcess());
            // children() tells the decoder process by its name, which it takes just after the
            // fork: until then it would pass for a decoder child itself.
            ASSERT_TRUE(decoderProcessNamed());
        }
        made = std::make_unique<PictureLoader>(testScreen()->format);
        loader = made.get();
    }
    void TearDown() override
    {
        made.reset();
        endDecoderProcess();
    }

    TempDir dir;
    std::unique_ptr<PictureLoader> made;
    PictureLoader* loader = nullptr;
};

}  // namespace

TEST_P(PictureLoaderTest, ChildGivesTheSamePixelsAsDecodingInProcess)
{
    struct Case {
        int w, h, orientation;
    };
    for (const Case& c : {Case{200, 100, 0}, Case{100, 200, 2}, Case{640, 120, 0}, Case{90, 300, 1}}) {
        const std::string file = dir.write("p.bmp", bmp(c.w, c.h));
        SDL_Surface* plain = loadShownPicture(file, c.orientation, testScreen()->format);
        LoadResult got = loader->load(file, c.orientation, nullptr);
        EXPECT_EQ(got.interruption, Interruption::None);
        EXPECT_TRUE(samePixels(plain, got.picture)) << c.w << "x" << c.h << " turn " << c.orientation;
        SDL_FreeSurface(plain);
        SDL_FreeSurface(got.picture);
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
        LoadResult got = loader->load(file, 0, nullptr);
        EXPECT_EQ(got.picture, nullptr) << file;
        EXPECT_EQ(got.interruption, Interruption::None) << file;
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
    const Case cases[] = {{"crash.xpm", crashingXpm(), SIGSEGV}, {"crash.gif", crashingGif(), SIGSEGV},
                          {"hang.gif", hangingFile(), SIGALRM}, {"slow.png", slowFile(), SIGALRM}};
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
        if (c.signal == SIGALRM)
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) << c.name << " status " << status;
        else  // a sanitizer build reports the fault and exits instead
            EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kReturned) << c.name;
    }
}

TEST_P(PictureLoaderTest, ChildRunsContainedWithOnlyThePictureAndItsChannel)
{
    // Sanitizer builds keep standard error, where the sanitizers report (and the quiet decode
    // keeps a copy of it while it silences the decoder).
#ifdef DOVA_SANITIZE
    char ours[512];
    const ssize_t oursLength = readlink("/proc/self/fd/2", ours, sizeof ours);
    const std::string errors(ours, oursLength > 0 ? static_cast<size_t>(oursLength) : 0);
#else
    const std::string errors;
#endif
    const std::string file = dir.write("hang.gif", hangingFile());
    loader->prefetch(file, 0);
    ASSERT_TRUE(childrenBecome(1));
    std::vector<pid_t> pids = children();
    const std::string proc = "/proc/" + std::to_string(pids[0]);
    // The decoder reads the picture the show opened (the decode may read a copy of that
    // descriptor); every other inherited descriptor goes.
    std::vector<std::string> targets;
    for (int tries = 0; tries < 500; ++tries) {
        targets.clear();
        if (DIR* fds = opendir((proc + "/fd").c_str())) {
            while (dirent* e = readdir(fds)) {
                char target[512];
                const ssize_t n = readlinkat(dirfd(fds), e->d_name, target, sizeof target - 1);
                // The quiet decode's /dev/null (refused by the filter where there is one).
                const std::string name(target, n > 0 ? static_cast<size_t>(n) : 0);
                const bool null = name.size() >= 9 && name.compare(name.size() - 9, 9, "/dev/null") == 0;
                if (e->d_name[0] != '.' && n > 0 && !null && name != errors)
                    targets.push_back(name);
            }
            closedir(fds);
        }
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        if (targets.size() == 2 && std::find(targets.begin(), targets.end(), file) != targets.end())
            break;
        usleep(10000);
    }
    ASSERT_EQ(targets.size(), 2u) << ::testing::PrintToString(targets);
    EXPECT_EQ(targets[0], file);
    EXPECT_EQ(targets[1].rfind("pipe:", 0), 0u) << targets[1];

    const std::string limits = slurp(proc + "/limits");
    EXPECT_NE(limits.find("Max cpu time              5"), std::string::npos) << limits;  // a small picture: the floor
    EXPECT_NE(limits.find("Max core file size        0"), std::string::npos) << limits;
    const Containment platform = platformContainment();
    if (platform.addressSpace)
        EXPECT_EQ(limits.find("Max address space         unlimited"), std::string::npos) << limits;
    else
        std::printf("address-space limit not checked: this platform does not apply it (emulation)\n");
    if (platform.filter)
        EXPECT_NE(slurp(proc + "/status").find("Seccomp:\t2"), std::string::npos);
    else
        std::printf("system-call filter not checked: this platform refuses filters (emulation)\n");

    loader->cancel();
    EXPECT_TRUE(childrenBecome(0));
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
    while (!children().empty())
        loader->poll();
    ASSERT_EQ(unlink(a.c_str()), 0);
    LoadResult got = loader->load(a, 0, nullptr);
    EXPECT_TRUE(samePixels(aPlain, got.picture));
    SDL_FreeSurface(got.picture);

    // Dropped: another file, or the same file turned otherwise.
    dir.write("a.bmp", bmp(120, 60));
    loader->prefetch(a, 0);
    got = loader->load(b, 0, nullptr);
    EXPECT_TRUE(samePixels(bPlain, got.picture));
    SDL_FreeSurface(got.picture);
    loader->prefetch(a, 0);
    got = loader->load(a, 1, nullptr);
    EXPECT_TRUE(samePixels(aTurned, got.picture));
    SDL_FreeSurface(got.picture);
    // A failed prefetch is a failed load, without decoding again.
    loader->prefetch(dir.write("bad.jpg", "bad"), 0);
    EXPECT_EQ(loader->load(dir.path() + "/bad.jpg", 0, nullptr).picture, nullptr);

    SDL_FreeSurface(aPlain);
    SDL_FreeSurface(aTurned);
    SDL_FreeSurface(bPlain);
    EXPECT_TRUE(children().empty());
}

TEST_P(PictureLoaderTest, InterruptionEndsTheWaitAndTheChild)
{
    const std::string file = dir.write("hang.gif", hangingFile());
    askedUntilNext = 5;
    LoadResult got = loader->load(file, 0, nextAfterCountdown);
    EXPECT_EQ(got.interruption, Interruption::Next);
    EXPECT_EQ(got.picture, nullptr);
    EXPECT_EQ(askedUntilNext, 0);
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
    LoadResult got = loader->load(hang, 0, nullptr);
    EXPECT_EQ(got.picture, nullptr);
    EXPECT_TRUE(got.endedFromOutside);
    got = loader->load(dir.write("crash.xpm", crashingXpm()), 0, nullptr);
    EXPECT_EQ(got.picture, nullptr);
    EXPECT_FALSE(got.endedFromOutside);
    EXPECT_TRUE(childrenBecome(0));
}

// However the show ends, SIGKILL included, its decoder child goes with it.
TEST_P(PictureLoaderTest, ChildDiesWithTheShow)
{
    const std::string file = dir.write("hang.gif", hangingFile());
    const pid_t adopter = fork();
    if (adopter == 0) {
        // Orphans come here, so that the decoder child can be waited for once its show is gone.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        int fds[2];
        if (pipe(fds) != 0)
            _exit(2);
        const pid_t show = fork();
        if (show == 0) {
            if (GetParam() && (!startDecoderProcess() || !decoderProcessNamed()))
                _exit(2);
            PictureLoader showLoader(testScreen()->format);
            showLoader.prefetch(file, 0);
            childrenBecome(1);
            const std::vector<pid_t> decoders = children();
            const pid_t decoder = decoders.size() == 1 ? decoders[0] : 0;
            [[maybe_unused]] ssize_t told = write(fds[1], &decoder, sizeof decoder);
            for (;;)
                pause();
        }
        pid_t decoder = 0;
        if (show < 0 || read(fds[0], &decoder, sizeof decoder) != sizeof decoder || decoder <= 0)
            _exit(3);
        // Decoding: past the start, where a show already gone makes the child end by itself.
        // The picture on descriptor 1 tells: the child moves it there after the death signal
        // is set (it has it open from the fork on, as the show keeps it until the job ends).
        for (int tries = 0; tries < 500 && !onDescriptorOne(decoder, file); ++tries)
            usleep(10000);
        kill(show, SIGKILL);
        waitpid(show, nullptr, 0);
        // Its own limits would end the hanging decode only after seconds of processor time.
        // Through the decoder process, the child is this one's only once that has gone too.
        // Under qemu-user, which keeps the adopter request to itself, it goes to init instead:
        // then only its end is seen, not how.
        int status = 0;
        pid_t ended = 0;
        for (int tries = 0; tries < 200 && ended != decoder && !(ended < 0 && gone(decoder)); ++tries) {
            usleep(10000);
            ended = waitpid(decoder, &status, WNOHANG);
        }
        if (ended == decoder)
            _exit(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL ? 0 : 4);
        _exit(gone(decoder) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(adopter, &status, 0), adopter);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
        LoadResult got = inProcess.load(file, 0, nullptr);
        _exit(samePixels(plain, got.picture) && got.interruption == Interruption::None ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    SDL_FreeSurface(plain);
}
#endif

// A decoder process that is gone leaves the show to fork its own children, at once.
TEST_P(PictureLoaderTest, LostDecoderProcessLeavesTheShowToForkItsOwn)
{
    if (!GetParam())
        GTEST_SKIP() << "no decoder process to lose";
    const std::string file = dir.write("p.bmp", bmp(200, 100));
    SDL_Surface* plain = loadShownPicture(file, 0, testScreen()->format);
    const std::vector<pid_t> ours = childrenOf(getpid());
    ASSERT_EQ(ours.size(), 1u);
    loader->prefetch(dir.write("hang.gif", hangingFile()), 0);
    ASSERT_TRUE(childrenBecome(1));
    kill(ours[0], SIGKILL);
    askedUntilNext = 5;
    LoadResult got = loader->load(dir.path() + "/hang.gif", 0, nextAfterCountdown);
    EXPECT_EQ(got.picture, nullptr);  // its child died with it, or the show's own was abandoned
    got = loader->load(file, 0, nullptr);
    EXPECT_TRUE(samePixels(plain, got.picture));
    EXPECT_TRUE(childrenOf(getpid()).empty());  // the decoder process reaped, no child left
    SDL_FreeSurface(got.picture);
    SDL_FreeSurface(plain);
}

INSTANTIATE_TEST_SUITE_P(ChildrenForkedBy, PictureLoaderTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) {
                             return p.param ? "TheDecoderProcess" : "TheShow";
                         });

TEST(DecodedPicture, OnlyAMarkedResultOfAFittingSizeIsTaken)
{
    testScreen();
    static DecodedPicture result;
    struct Case {
        Uint32 ready, w, h;
        bool taken;
    };
    const Case cases[] = {
        {decodedReady, 1, 1, true},       {decodedReady, 320, 240, true}, {decodedReady, 200, 239, true},
        {0, 100, 100, false},             {decodedReady, 0, 240, false},  {decodedReady, 321, 240, false},
        {decodedReady, 320, 241, false},  {decodedReady, 0xFFFFFFFFu, 2, false},
    };
    for (Uint32 i = 0; i < 320 * 240; ++i)
        result.pixels[i] = static_cast<Uint16>(i * 31);
    for (const Case& c : cases) {
        result.ready = c.ready;
        result.width = c.w;
        result.height = c.h;
        SDL_Surface* s = surfaceFromResult(result);
        EXPECT_EQ(s != nullptr, c.taken) << c.w << "x" << c.h;
        if (s) {
            EXPECT_EQ(s->w, int(c.w));
            EXPECT_EQ(pixelAt(s, int(c.w) - 1, int(c.h) - 1), result.pixels[(c.h - 1) * c.w + c.w - 1]);
        }
        SDL_FreeSurface(s);
    }
}

TEST(DecodeLimits, SizedToTheDeclaredPixelsAndTheFileWithFloorAndCapsNeverPastTheRoom)
{
    const unsigned long long KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;
    struct Case {
        long long w, h;
        unsigned long long bytes, memory, address;
        unsigned cpu;
    };
    const Case cases[] = {
        {0, 0, 16 * MiB, 24 * GiB, 48 * MiB, 5},                            // unknown size: the floors
        {4000, 3000, 16 * MiB, 24 * GiB, 48 * MiB + 12000000ull * 16, 41},  // 12 MP photo: by its pixels
        {4000, 3000, 42000, 24 * GiB, 48 * MiB + 12000000ull * 16, 15},     // flat 12 MP PNG: by its bytes
        {8200, 6100, 587 * KiB, 24 * GiB, 48 * MiB + 50020000ull * 16, 150},  // flat 50 MP JPEG, capped
        {22848, 2494145809, 4 * KiB, 24 * GiB, 24 * GiB, 6},  // a small file's absurd header: floor + 1 s
        {65535, 65535, 16 * MiB, 24 * GiB, 24 * GiB, 150},    // absurd in a big file: capped
        {4000, 3000, 16 * MiB, 64 * MiB, 64 * MiB, 41},       // the handheld's memory
        {0, 0, 16 * MiB, 20 * MiB, 20 * MiB, 5},              // less room than the floor
        {4000, 3000, 16 * MiB, 0, 0, 41},                     // a full cgroup
        {4000, 3000, 16 * MiB, unboundedRoom, 48 * MiB + 12000000ull * 16, 41},  // nothing tells
        {4000, 3000, 0, 24 * GiB, 48 * MiB + 12000000ull * 16, 5},   // size unknown: the floor
        {-5, 100, 16 * MiB, 24 * GiB, 48 * MiB, 5},
    };
    for (const Case& c : cases) {
        DecodeLimits l = decodeLimits(c.w, c.h, c.bytes, c.memory);
        EXPECT_EQ(l.addressBytes, c.address) << c.w << "x" << c.h << " in " << c.bytes;
        EXPECT_EQ(l.cpuSeconds, c.cpu) << c.w << "x" << c.h << " in " << c.bytes;
        EXPECT_GT(l.wallMs, l.cpuSeconds * 1000);
    }
}

TEST(DeclaredSize, ReadFromEachFormatsHeader)
{
    TempDir dir;
    auto be16 = [](int v) { return std::string{char(v >> 8), char(v)}; };
    auto le16 = [](int v) { return std::string{char(v), char(v >> 8)}; };
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0") + be16(16) + std::string(14, 'x')
                             + "\xFF\xC2" + be16(17) + "\x08" + be16(3000) + be16(4000) + std::string(12, '\0');
    const std::string png = std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + std::string("\x00\x00\x01\x40", 4)
                            + std::string("\x00\x00\x00\xF0", 4) + std::string(5, '\0');
    struct Case {
        std::string name, bytes;
        long long w, h;
    };
    const Case cases[] = {
        {"a.jpg", jpeg, 4000, 3000},
        {"a.png", png, 320, 240},
        {"a.gif", "GIF89a" + le16(640) + le16(480) + std::string(8, '\0'), 640, 480},
        {"a.bmp", bmp(33, 17), 33, 17},
        {"a.pcx", std::string("\x0A\x05\x01\x08", 4) + le16(10) + le16(20) + le16(109) + le16(69), 100, 50},
        {"a.ppm", "P6\n# made here\n 1024 768\n255\n", 1024, 768},
        {"a.xpm", "/* XPM */\nstatic char *a[] = {\n\"48 4 2 1\",\n", 48, 4},
        {"a.png", std::string("gimp xcf file\0", 14) + std::string("\0\0\x10\0\0\0\x08\0", 8), 4096, 2048},
        {"a.TGA", std::string(12, '\0') + le16(300) + le16(200), 300, 200},
        {"a.tga.png", std::string(12, '\0') + le16(300) + le16(200), 0, 0},
        {"a.jpg", "\xFF\xD8\xFF", 0, 0},
        {"a.bmp", "BM", 0, 0},
        {"a.jpg", "", 0, 0},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, c.bytes);
        const int fd = open(path.c_str(), O_RDONLY);
        const DeclaredSize size = declaredSize(fd, path);
        close(fd);
        EXPECT_EQ(size.width, c.w) << c.name;
        EXPECT_EQ(size.height, c.h) << c.name;
    }
}
