// The decoder child: limits, the prepared system-call filter, the one descriptor, the result.
#include "decoderchild.h"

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

// ---- in the child ----

void exitCalled()
{
    _exit(kChildExitCalled);
}

// SDL's parachute would shut SDL down over the show's display connection on a crash.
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

[[noreturn]] void runChild(const DecodeJob& job, const DecodeLimits& limits, unsigned long long inherited,
                           DecodedPicture* area, int channel)
{
    defaultSignals();
    atexit(exitCalled);  // runs first, so the parent's own exit handlers never do
    reportOnStandardError();
    keepOnly(channel, job.picture);
    applyLimits(limits, inherited);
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

void prepareDecoderFilter()
{
    static bool prepared = false;
    if (!prepared)
        filterProgram = builtFilter();
    prepared = true;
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
