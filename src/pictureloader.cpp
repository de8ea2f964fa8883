// The decoder process: fork, limits, system-call filter, shared result, parent-side clock.
#include "pictureloader.h"

#include "memoryroom.h"
#include "picturecheck.h"
#include "picturesize.h"
#include "sdltools.h"
#include "shownpicture.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef DOVA_HAVE_SECCOMP
#include <seccomp.h>
#endif
#ifdef DOVA_SANITIZE
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

const unsigned long long kMiB = 1024ull * 1024ull;
// Decoder buffers (libjpeg's, libpng's rows, zlib's window) and the shown picture, for
// pictures whose header tells no size or a small one.
const unsigned long long kAddressFloor = 48 * kMiB;
// A decoded 32-bit picture, its 16-bit conversion and its turned copy, with room to spare.
const unsigned long long kBytesPerPixel = 16;
// Processor time: the floor, plus the smaller of a budget per declared pixel and one per byte
// of file, capped. Measured here (bench/decode_limits.sh), the handheld some 30 times slower:
// the slowest genuine picture per pixel, a 50 MP progressive photo JPEG, takes 50 ns a pixel
// (75 s there): 3 us a pixel gives it twice that. The most compressed ones need most per
// byte: a flat 12 MP RGB PNG of 42 KB takes 0.2 s (6 s there), 250 us a byte gives it 10 s
// over the floor, a flat 50 MP JPEG of 590 KB 147 s. The floor alone holds a flat 12 MP
// one-bit PNG of 7 KB (2 s there); a 4 KB file gets the floor and one second.
const unsigned long long kCpuFloorUs = 5000000;
const unsigned long long kCpuUsPerPixel = 3;
const unsigned long long kCpuUsPerByte = 250;
// Nothing genuine needs longer; R and L leave a wait at any time.
const unsigned long long kCpuCapUs = 150000000;
// The child shares the processor with the show, so its clock runs at about half speed.
const unsigned kWallPerCpu = 2;
const unsigned kWallSlackMs = 2000;
// The child's own alarm, for when nobody watches (the show left through a menu's exit).
const unsigned kAlarmSlackSeconds = 2;
// How often the wait looks at the input queue: well inside the 100 ms a quit may take.
const int kWaitSliceMs = 10;
// Exit status of a child that reached exit() (a library ended it) instead of finishing.
const int kChildExitCalled = 120;
const int kChildFailed = 121;
// A sanitizer build's child that reported a finding; the report is on standard error.
const int kChildSanitizerFinding = 122;

// Sanitizer builds keep the child's standard error for the sanitizer's reports.
#ifdef DOVA_SANITIZE
const bool kKeepErrors = true;
#else
const bool kKeepErrors = false;
#endif

long long nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Children still running, ended by the exit handler so that none outlives the show.
const int kMaxChildren = 8;
pid_t liveChildren[kMaxChildren];

void endLiveChildren()
{
    for (pid_t& pid : liveChildren) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }
}

void track(pid_t pid, pid_t replaced)
{
    static bool registered = false;
    if (!registered)
        registered = atexit(endLiveChildren) == 0;  // runs before the hand-over, registered first
    for (pid_t& slot : liveChildren)
        if (slot == replaced) {
            slot = pid;
            break;
        }
}

// Address space in use now, which the child inherits; 0 when /proc cannot tell.
unsigned long long addressSpaceInUse()
{
    unsigned long long pages = 0;
    if (FILE* statm = fopen("/proc/self/statm", "re")) {
        if (fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        fclose(statm);
    }
    return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

unsigned long long fileBytes(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<unsigned long long>(status.st_size) : 0;
}

// The checks that read the file, then the decode, all through the one open descriptor.
SDL_Surface* loadChecked(int fd, const std::string& name, int orientation, const SDL_PixelFormat* screen)
{
    return pngComplete(fd) ? loadShownPicture(fd, name, orientation, screen) : nullptr;
}

// ---- in the child ----

void exitCalled()
{
    _exit(kChildExitCalled);
}

// SDL's parachute would shut SDL down over the parent's display connection on a crash.
void defaultSignals()
{
    for (int sig = 1; sig < NSIG; ++sig)
        signal(sig, SIG_DFL);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
}

// The child dies with the show, whatever ends it. A show already gone before the request took
// hold left the child to another parent: it ends at once.
void dieWithParent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(kChildFailed);
}

// Keeps only the result channel, moved to descriptor 0, the picture, moved to 1 (read only,
// so nothing a library prints can reach it), and standard error where kKeepErrors says so.
void keepOnly(int channel, int picture)
{
    channel = fcntl(channel, F_DUPFD, 3);
    picture = fcntl(picture, F_DUPFD, 3);
    dup2(channel, 0);
    dup2(picture, 1);
    const unsigned first = kKeepErrors ? 3 : 2;
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0u, 0u) == 0)
        return;
#endif
    const int last = static_cast<int>(std::min<long>(sysconf(_SC_OPEN_MAX), 65536));
    for (int fd = static_cast<int>(first); fd < last; ++fd)
        close(fd);
}

#ifdef DOVA_SANITIZE
void sanitizerFinding()
{
    _exit(kChildSanitizerFinding);
}

// Reports go to standard error, which the filter lets through (a report file could not be
// opened), and the parent learns of them by the exit status.
void reportOnStandardError()
{
    __sanitizer_set_report_fd(reinterpret_cast<void*>(2));
    __sanitizer_set_death_callback(sanitizerFinding);
}
#else
void reportOnStandardError() {}
#endif

void limit(int resource, rlim_t value)
{
    rlimit r{value, value};
    setrlimit(resource, &r);
}

void applyLimits(const DecodeLimits& limits, unsigned long long inherited)
{
    if (inherited > 0)
        limit(RLIMIT_AS, static_cast<rlim_t>(inherited + limits.addressBytes));
    rlimit cpu{limits.cpuSeconds, limits.cpuSeconds + 1};  // SIGXCPU, then SIGKILL
    setrlimit(RLIMIT_CPU, &cpu);
    limit(RLIMIT_CORE, 0);   // a crashing picture leaves no core file behind
    if (!kKeepErrors)
        limit(RLIMIT_FSIZE, 0);  // nothing is written to any file (standard error may be one)
    limit(RLIMIT_NOFILE, 8);  // the picture, the channel and what a decoder opens on the way
    alarm(limits.wallMs / 1000 + kAlarmSlackSeconds);
}

#ifdef DOVA_HAVE_SECCOMP
// Everything else fails with EPERM: a library's optional call fails softly, and no call
// outside this list does anything.
bool filterSystemCalls()
{
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!ctx)
        return false;
    const char* plain[] = {"read", "readv", "pread64", "lseek", "_llseek", "fstat", "fstat64",
                           "newfstatat", "fstatat64", "statx", "stat", "stat64", "lstat", "lstat64",
                           "close", "munmap", "mremap", "brk", "madvise", "futex", "exit",
                           "exit_group", "rt_sigreturn", "sigreturn", "rt_sigprocmask", "getpid",
                           "gettid", "tgkill", "clock_gettime", "clock_gettime64", "gettimeofday",
                           "time", "dup", "dup2", "dup3", "fcntl", "fcntl64", "sched_yield",
                           "restart_syscall", "getrandom", "sigaltstack"};
    bool ok = true;
    for (const char* name : plain) {
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr != __NR_SCMP_ERROR)
            ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, nr, 0) == 0;
    }
    // Files only for reading; memory never executable; writes only to the channel.
    const scmp_datum_t openMask = O_ACCMODE | O_CREAT | O_TRUNC | O_APPEND;
    for (const char* name : {"mmap", "mmap2"}) {
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr != __NR_SCMP_ERROR)
            ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, nr, 1, SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
    }
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(mprotect), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, 0)) == 0;
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(openat), 1,
                                SCMP_A2(SCMP_CMP_MASKED_EQ, openMask, O_RDONLY)) == 0;
    const int openNr = seccomp_syscall_resolve_name("open");
    if (openNr != __NR_SCMP_ERROR)
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, openNr, 1,
                                    SCMP_A1(SCMP_CMP_MASKED_EQ, openMask, O_RDONLY)) == 0;
    ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, 0)) == 0;
    if (kKeepErrors)
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, 2)) == 0;
    ok = ok && seccomp_load(ctx) == 0;
    seccomp_release(ctx);
    return ok;
}
#else
bool filterSystemCalls()
{
    return false;  // built without libseccomp: the limits alone
}
#endif

// Copies the shown picture into the shared area; false when it is not one the show can take.
bool publish(SDL_Surface* shown, DecodedPicture* area)
{
    const bool fits = shown && shown->format->BytesPerPixel == 2 && shown->w >= 1 && shown->w <= shownWidth
                      && shown->h >= 1 && shown->h <= shownHeight;
    if (fits) {
        sdlLock(shown);
        for (int y = 0; y < shown->h; ++y)
            memcpy(area->pixels + y * shown->w, static_cast<const Uint8*>(shown->pixels) + y * shown->pitch,
                   static_cast<size_t>(shown->w) * 2);
        sdlUnlock(shown);
        area->width = static_cast<Uint32>(shown->w);
        area->height = static_cast<Uint32>(shown->h);
        area->ready = decodedReady;
    }
    return fits;
}

struct ChildJob {
    int picture;  // the open picture file
    const std::string& name;
    int orientation;
    const SDL_PixelFormat* screen;
};

[[noreturn]] void runChild(const ChildJob& job, const DecodeLimits& limits, unsigned long long inherited,
                           DecodedPicture* area, int channel)
{
    defaultSignals();
    atexit(exitCalled);  // runs first, so the show's own exit handler never does
    reportOnStandardError();
    keepOnly(channel, job.picture);
    applyLimits(limits, inherited);
    filterSystemCalls();
    const bool done = publish(loadChecked(1, job.name, job.orientation, job.screen), area);
    if (done) {
        const char byte = 1;
        [[maybe_unused]] ssize_t told = write(0, &byte, 1);
    }
    _exit(done ? 0 : kChildFailed);
}

}  // namespace

SDL_Surface* surfaceFromResult(const DecodedPicture& result)
{
    SDL_Surface* picture = nullptr;
    const Uint32 w = result.width, h = result.height;
    if (result.ready == decodedReady && w >= 1 && w <= Uint32(shownWidth) && h >= 1 && h <= Uint32(shownHeight)) {
        picture = sdlCreateSurface(static_cast<int>(w), static_cast<int>(h), 0);
        sdlLock(picture);
        for (Uint32 y = 0; y < h; ++y)
            memcpy(static_cast<Uint8*>(picture->pixels) + y * picture->pitch, result.pixels + y * w, w * 2);
        sdlUnlock(picture);
    }
    return picture;
}

DecodeLimits decodeLimits(long long width, long long height, unsigned long long fileBytes,
                          unsigned long long roomBytes)
{
    // Both sides fit 32 bits in every format read, so the product cannot overflow.
    const unsigned long long pixels = static_cast<unsigned long long>(std::max(0LL, width))
                                      * static_cast<unsigned long long>(std::max(0LL, height));
    // Never more than the show can get, floor or not: a picture that cannot fit then fails
    // to allocate inside the child, and the out-of-memory killer never has to choose.
    const unsigned long long address = std::min(kAddressFloor + pixels * kBytesPerPixel, roomBytes);
    // Each term is capped before it is scaled, so that no product overflows.
    const unsigned long long byPixels = std::min(pixels, kCpuCapUs) * kCpuUsPerPixel;
    const unsigned long long byBytes = std::min(fileBytes, kCpuCapUs) * kCpuUsPerByte;
    const unsigned long long cpuUs = std::min(kCpuFloorUs + std::min(byPixels, byBytes), kCpuCapUs);
    const unsigned cpuSeconds = static_cast<unsigned>(cpuUs / 1000000);
    return DecodeLimits{address, cpuSeconds, cpuSeconds * 1000 * kWallPerCpu + kWallSlackMs};
}

PictureLoader::PictureLoader(const SDL_PixelFormat* screen)
    : area(nullptr), screen(screen), orientation(0), picture(-1), state(State::None), child(0), channel(-1),
      deadlineMs(0)
{
    void* shared = mmap(nullptr, sizeof(DecodedPicture), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared != MAP_FAILED)
        area = static_cast<DecodedPicture*>(shared);
}

PictureLoader::~PictureLoader()
{
    cancel();
    if (area)
        munmap(area, sizeof(DecodedPicture));
}

void PictureLoader::cancel()
{
    finish(false);
    closePicture();
    state = State::None;
    file.clear();
}

void PictureLoader::closePicture()
{
    if (picture >= 0)
        close(picture);
    picture = -1;
}

void PictureLoader::prefetch(const std::string& name, int turn)
{
    if (state == State::None || name != file || turn != orientation)
        start(name, turn);
    poll();
}

void PictureLoader::poll()
{
    if (state == State::Running) {
        pollfd p{channel, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            finish(true);
        else if (nowMs() >= deadlineMs)
            finish(false);
    }
}

LoadResult PictureLoader::load(const std::string& name, int turn, InterruptTest interrupted)
{
    if (state == State::None || name != file || turn != orientation)
        start(name, turn);
    LoadResult result{nullptr, Interruption::None};
    if (state == State::Running)
        result.interruption = wait(interrupted);
    if (state == State::InProcess)
        result.picture = loadChecked(picture, file, orientation, screen);
    else if (state == State::Done)
        result.picture = take();
    cancel();
    return result;
}

void PictureLoader::start(const std::string& name, int turn)
{
    cancel();
    file = name;
    orientation = turn;
    state = State::Failed;
    picture = openRegular(file);
    if (picture >= 0) {
        const DeclaredSize size = declaredSize(picture, file);
        const unsigned long long bytes = fileBytes(picture);
        state = spawn(decodeLimits(size.width, size.height, bytes, memoryRoomNow())) ? State::Running
                                                                                     : State::InProcess;
    }
}

bool PictureLoader::spawn(const DecodeLimits& limits)
{
    int fds[2];
    if (!area || pipe2(fds, O_CLOEXEC) != 0)
        return false;
    area->ready = 0;
    const unsigned long long inherited = addressSpaceInUse();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        dieWithParent(parent);
        runChild(ChildJob{picture, file, orientation, screen}, limits, inherited, area, fds[1]);
    }
    close(fds[1]);
    if (pid > 0)
        closePicture();  // the child has its own
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    child = pid;
    channel = fds[0];
    deadlineMs = nowMs() + limits.wallMs;
    track(pid, 0);
    return true;
}

Interruption PictureLoader::wait(InterruptTest interrupted)
{
    Interruption answer = Interruption::None;
    while (state == State::Running && answer == Interruption::None) {
        pollfd p{channel, POLLIN, 0};
        const long long left = deadlineMs - nowMs();
        if (::poll(&p, 1, static_cast<int>(std::max(0LL, std::min<long long>(left, kWaitSliceMs)))) > 0)
            finish(true);
        else if (nowMs() >= deadlineMs)
            finish(false);
        else if (interrupted)
            answer = interrupted();
    }
    if (answer != Interruption::None)
        finish(false);
    return answer;
}

// Ends the running child: collect waits (to the deadline) for it to exit and keeps a clean
// result; otherwise, or past the deadline, it is killed and the job has failed.
void PictureLoader::finish(bool collect)
{
    if (state != State::Running)
        return;
    int status = 0;
    pid_t ended = 0;
    while (collect && (ended = waitpid(child, &status, WNOHANG)) == 0 && nowMs() < deadlineMs)
        usleep(1000);
    if (ended != child) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        status = -1;
    }
    track(0, child);
    close(channel);
    channel = -1;
    child = 0;
    if (kKeepErrors && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == kChildSanitizerFinding) {
        fprintf(stderr, "dova: the decoder of %s made a sanitizer report\n", file.c_str());
        abort();
    }
    const bool clean = status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    state = clean && area->ready == decodedReady ? State::Done : State::Failed;
}

SDL_Surface* PictureLoader::take()
{
    return surfaceFromResult(*area);
}
