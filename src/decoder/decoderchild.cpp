// The decoder child: limits, the prepared system-call filter, the one descriptor, the result.
#include "decoderchild.h"

#include "picturecheck.h"
#include "pictureheader.h"
#include "shownpicture.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef DOVA_HAVE_SECCOMP
#include <linux/seccomp.h>
#include <seccomp.h>
#endif
#ifdef DOVA_SANITIZE
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The child's own alarm, for when nobody watches (the show left through a menu's exit).
const unsigned kAlarmSlackSeconds = 2;

// Address space in use now, which the child inherits; 0 when /proc cannot tell. Read without
// stdio, whose buffer would be one more allocation before every fork.
unsigned long long addressSpaceInUse()
{
    char text[32] = {};
    const int statm = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (statm >= 0) {
        [[maybe_unused]] ssize_t n = read(statm, text, sizeof text - 1);
        close(statm);
    }
    const unsigned long long pages = strtoull(text, nullptr, 10);
    return pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

// This process's signals are the defaults, none blocked: a fork of it need not set them again.
bool signalsPlain = false;

// A 1x16 JPEG (4:2:0) and a 1x16 RGB PNG: a shown picture of 15 columns each.
const unsigned char kWarmJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x10, 0x0b, 0x0c, 0x0e, 0x0c, 0x0a, 0x10,
    0x0e, 0x0d, 0x0e, 0x12, 0x11, 0x10, 0x13, 0x18, 0x28, 0x1a, 0x18, 0x16, 0x16, 0x18, 0x31, 0x23,
    0x25, 0x1d, 0x28, 0x3a, 0x33, 0x3d, 0x3c, 0x39, 0x33, 0x38, 0x37, 0x40, 0x48, 0x5c, 0x4e, 0x40,
    0x44, 0x57, 0x45, 0x37, 0x38, 0x50, 0x6d, 0x51, 0x57, 0x5f, 0x62, 0x67, 0x68, 0x67, 0x3e, 0x4d,
    0x71, 0x79, 0x70, 0x64, 0x78, 0x5c, 0x65, 0x67, 0x63, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x11, 0x12,
    0x12, 0x18, 0x15, 0x18, 0x2f, 0x1a, 0x1a, 0x2f, 0x63, 0x42, 0x38, 0x42, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63,
    0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0x63, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x10, 0x00, 0x01, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x16, 0x00, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x05, 0xff, 0xc4, 0x00, 0x15, 0x10, 0x01, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x13,
    0xff, 0xc4, 0x00, 0x14, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0xff, 0xc4, 0x00, 0x16, 0x11, 0x00, 0x03, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x15, 0x61, 0xff, 0xda,
    0x00, 0x0c, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0xc0, 0xa8, 0x8a, 0xa1,
    0x45, 0x10, 0x65, 0xa5, 0x3f, 0xff, 0xd9,
};
const unsigned char kWarmPng[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x58, 0xfd, 0x82,
    0xe0, 0x00, 0x00, 0x00, 0x16, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0xf8, 0xcf, 0xc0, 0xc0,
    0xf4, 0x9e, 0x41, 0x90, 0x1c, 0xcc, 0xc0, 0xc0, 0xf0, 0x1f, 0x00, 0x0f, 0xfa, 0x10, 0x1b, 0x29,
    0xc0, 0x56, 0x62, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
};

// A 1x16 GIF of two colours: its reader's calls bound as the others' are.
const unsigned char kWarmGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x10, 0x00, 0xf0, 0x01, 0x00, 0x03, 0x15, 0xff,
    0x28, 0x70, 0xf2, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x10, 0x00, 0x00, 0x02, 0x04, 0x8c,
    0x8f, 0x19, 0x05, 0x00, 0x3b,
};

// Decodes bytes as the file name, from memory that looks like a file; nothing when the kernel
// has no such memory (before Linux 3.17).
void decodeOnce(const unsigned char* bytes, size_t size, const char* name, const SDL_PixelFormat* format)
{
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        return;
    if (write(fd, bytes, size) == static_cast<ssize_t>(size))
        SDL_FreeSurface(loadShownPicture(fd, name, 0, format));
    close(fd);
}

// The dynamic linker binds a library function at its first call, writing the caller's table:
// in every child again, a page copied each time, unless the decoder process called it before
// it forked. A decode of each row-by-row kind calls them here once.
void bindDecodeCalls()
{
    SDL_Surface* screen = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 16, 0xF800, 0x07E0, 0x001F, 0);
    if (!screen)
        return;
    decodeOnce(kWarmJpeg, sizeof kWarmJpeg, "bind.jpg", screen->format);
    decodeOnce(kWarmPng, sizeof kWarmPng, "bind.png", screen->format);
    decodeOnce(kWarmGif, sizeof kWarmGif, "bind.gif", screen->format);
    SDL_FreeSurface(screen);
}

// ---- in the child ----

void exitCalled()
{
    _exit(kChildExitCalled);
}

// SDL's parachute would shut SDL down over the show's display connection on a crash.
// A fork of the decoder process has nothing to undo: it did this once for all of them.
void defaultSignals()
{
    for (int sig = 1; sig < NSIG; ++sig)
        signal(sig, SIG_DFL);
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_UNBLOCK, &all, nullptr);
}

// The child dies with its parent, whatever ends it. A parent already gone before the request
// took hold left the child to another: it ends at once.
void dieWithParent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(kChildFailed);
}

// Keeps only the result channel, moved to descriptor 0, the picture, moved to 1 (read only,
// so nothing a library prints can reach it), and standard error where kChildKeepsErrors says so.
void keepOnly(int channel, int picture)
{
    channel = fcntl(channel, F_DUPFD, 3);
    picture = fcntl(picture, F_DUPFD, 3);
    dup2(channel, 0);
    dup2(picture, 1);
    const unsigned first = kChildKeepsErrors ? 3 : 2;
#ifdef SYS_close_range
    if (syscall(SYS_close_range, first, ~0u, 0u) == 0)
        return;
#endif
    const int last = static_cast<int>(std::min<long>(sysconf(_SC_OPEN_MAX), 65536));
    for (int fd = static_cast<int>(first); fd < last; ++fd)
        close(fd);
}

#ifdef DOVA_SANITIZE
}  // namespace

// A decoder's allocation that cannot be had (a header's impossible size, past the child's
// address-space limit) gives null, as in the plain build, instead of a report that would end
// the show: only memory errors are findings. The sanitizer reads this once, at the start of
// the process, so it holds for the show too; a failed operator new is still reported.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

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
    if (!kChildKeepsErrors)
        limit(RLIMIT_FSIZE, 0);  // nothing is written to any file (standard error may be one)
    limit(RLIMIT_NOFILE, 8);  // the picture, the channel and what a decoder opens on the way
    alarm(limits.wallMs / 1000 + kAlarmSlackSeconds);
}

// The filter's program, built once by prepareDecoderFilter; empty: none (the limits alone).
std::vector<sock_filter> filterProgram;

#ifdef DOVA_HAVE_SECCOMP
// Everything else fails with EPERM: a library's optional call fails softly, and no call
// outside this list does anything.
bool addRules(scmp_filter_ctx ctx)
{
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
    if (kChildKeepsErrors)
        ok = ok && seccomp_rule_add(ctx, SCMP_ACT_ALLOW, SCMP_SYS(write), 1, SCMP_A0(SCMP_CMP_EQ, 2)) == 0;
    return ok;
}

// The rules as the kernel's program, read back through a pipe: libseccomp writes it to a
// descriptor. A filter of this size (some hundred instructions) fits a pipe's buffer.
std::vector<sock_filter> exportedProgram(scmp_filter_ctx ctx)
{
    std::vector<sock_filter> program;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return program;
    if (seccomp_export_bpf(ctx, fds[1]) == 0) {
        sock_filter chunk[256];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof chunk)) > 0)
            program.insert(program.end(), chunk, chunk + n / static_cast<ssize_t>(sizeof(sock_filter)));
    }
    close(fds[0]);
    close(fds[1]);
    return program;
}

std::vector<sock_filter> builtFilter()
{
    std::vector<sock_filter> program;
    scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (ctx && addRules(ctx))
        program = exportedProgram(ctx);
    if (ctx)
        seccomp_release(ctx);
    return program;
}

void loadFilter()
{
    if (filterProgram.empty())
        return;
    sock_fprog program{static_cast<unsigned short>(filterProgram.size()), filterProgram.data()};
    // Without it the kernel refuses a filter to a process without privileges.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}
#else
std::vector<sock_filter> builtFilter()
{
    return {};  // built without libseccomp: the limits alone
}

void loadFilter() {}
#endif

// The result area's pages, mapped in one call: a fork does not copy a shared mapping's page
// table, and the copy into the area would fault them in one at a time. Older kernels do without.
void mapAreaPages(DecodedPicture* area)
{
#ifdef MADV_POPULATE_WRITE
    madvise(area, sizeof *area, MADV_POPULATE_WRITE);
#else
    (void)area;
#endif
}

// The job's picture, opened here when the show sent its name: only this child waits on a
// card that stops answering. Its stamp goes to the show, and a file found as it was when it
// failed ends the child at once. The limits are sized anew from what the file declares.
int openPicture(const DecodeJob& job, DecodeLimits* limits, DecodedPicture* area)
{
    if (job.picture >= 0)
        return job.picture;
    alarm(limits->wallMs / 1000 + kAlarmSlackSeconds);  // the floor's, until the header tells more
    DecodeNotes& notes = area->notes;
    FileStamp now;
    // Told by its status alone: a file that failed is not opened again while it stays so.
    if (notes.skipIfSame && stampOf(job.name, &now) && now == notes.failedAs)
        _exit(kChildUnchanged);
    const int picture = openRegular(job.name);
    if (picture < 0 || !stampOf(picture, &notes.stamp))
        _exit(kChildFailed);
    notes.stamped = 1;
    const DeclaredSize size = declaredSize(picture, job.name);
    *limits = decodeLimits(size.width, size.height, static_cast<unsigned long long>(notes.stamp.size),
                           limits->roomBytes);
    notes.wallMs = limits->wallMs;
    return picture;
}

[[noreturn]] void runChild(const DecodeJob& job, const DecodeLimits& given, unsigned long long inherited,
                           DecodedPicture* area, int channel)
{
    if (!signalsPlain)
        defaultSignals();
    atexit(exitCalled);  // runs first, so the parent's own exit handlers never do
    reportOnStandardError();
    DecodeLimits limits = given;
    keepOnly(channel, openPicture(job, &limits, area));
    applyLimits(limits, inherited);
    mapAreaPages(area);
    loadFilter();
    const bool done = publishPicture(loadShownPicture(1, job.name, job.orientation, job.format), area);
    if (done) {
        const char byte = 1;
        [[maybe_unused]] ssize_t told = write(0, &byte, 1);
    }
    _exit(done ? 0 : kChildFailed);
}

}  // namespace

int reapChild(pid_t pid, bool kill)
{
    int status = 0;
    if (kill)
        ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return status;
}

bool collectChild(pid_t pid, int* status, int waitMs)
{
    for (int ms = 0;; ++ms) {
        const pid_t gone = waitpid(pid, status, WNOHANG);
        if (gone != 0)
            return gone == pid || errno == ECHILD;
        if (ms >= waitMs)
            return false;
        usleep(1000);
    }
}

namespace {

// Killed children not reaped yet; one that does not fit is left to the process's end.
const int kMaxKilled = 32;
// A killed child goes in well under this, unless it is stuck on the card.
const int kKillWaitMs = 20;
pid_t killed[kMaxKilled];

}  // namespace

void killChild(pid_t pid)
{
    kill(pid, SIGKILL);
    if (collectChild(pid, nullptr, kKillWaitMs))
        return;
    for (pid_t& slot : killed)
        if (slot == 0) {
            slot = pid;
            return;
        }
}

bool reapKilled()
{
    bool none = true;
    for (pid_t& slot : killed) {
        if (slot != 0 && collectChild(slot, nullptr, 0))
            slot = 0;
        none = none && slot == 0;
    }
    return none;
}

void prepareDecoderFilter()
{
    static bool prepared = false;
    if (!prepared)
        filterProgram = builtFilter();
    prepared = true;
}

void prepareDecoderProcess()
{
    defaultSignals();
    signalsPlain = true;
    prepareDecoderFilter();
    bindDecodeCalls();
}

pid_t forkDecoderChild(const DecodeJob& job, const DecodeLimits& limits, DecodedPicture* area, int* ended)
{
    int fds[2];
    if (!area || pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    prepareDecoderFilter();
    area->ready = 0;
    const unsigned long long inherited = addressSpaceInUse();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        dieWithParent(parent);
        runChild(job, limits, inherited, area, fds[1]);
    }
    close(fds[1]);
    if (pid < 0)
        close(fds[0]);
    else
        *ended = fds[0];
    return pid;
}
