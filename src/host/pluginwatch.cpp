// The plug-in watch: a timer signal while a plug-in runs, a jump back to the host when it is
// safe to leave the plug-in, and the forced end when it is not.
#include "pluginwatch.h"

#include "bindings.h"
#include "presswatch.h"
#include "programend.h"

#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <link.h>
#include <sys/time.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

const long long kOverrunMs = 2000;      // beyond the transition's own time
const long long kExitGraceMs = 100;     // for a plug-in to end by itself on an exit request
const long long kExitForceMs = 300;     // then the forced end, inside the half second
const long long kOverrunForceMs = 500;  // after the bound, the tries to leave it
const long long kNotAskingMs = 100;     // no abort test this long: the plug-in pumps nothing
const int kTickUs = 20000;

enum Leave { kStay = 0, kOverran = 1, kForExit = 2 };

sigjmp_buf escape;
volatile sig_atomic_t active = 0;
volatile sig_atomic_t leaving = kStay;  // what the next host service, or tick, leaves for
// Times in ms since the watched call began, in words a signal cannot tear.
long long startMs = 0;  // written only while no call is watched
volatile sig_atomic_t deadlineMs = 0;
const sig_atomic_t kNone = -1;
volatile sig_atomic_t exitAtMs = kNone;  // an exit request during the call
volatile sig_atomic_t askedAtMs = 0;
volatile sig_atomic_t terminated = 0;  // a termination signal came: the program is ending
volatile sig_atomic_t pressSeen = 0;  // the watch itself saw the exit press, which SDL may not get

// The plug-in's own code: the executable segments of its library.
const int kMaxRanges = 8;
uintptr_t rangeStart[kMaxRanges], rangeEnd[kMaxRanges];
int ranges = 0;

// The lines a leaving prints, made before the plug-in runs: a handler may not format.
char overrunLine[512], overrunEndLine[512], exitEndLine[512];
int overrunLength = 0, overrunEndLength = 0, exitEndLength = 0;

struct sigaction passedOn[NSIG];

long long nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Capped some 24 days on: a plug-in that long is over its time bound anyway.
sig_atomic_t sinceStart(long long ms)
{
    const long long since = ms - startMs;
    return static_cast<sig_atomic_t>(since < 0 ? 0 : since > 0x7fffffffLL ? 0x7fffffffLL : since);
}

uintptr_t interruptedAt(const void* context)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__arm__)
    return static_cast<uintptr_t>(uc->uc_mcontext.arm_pc);
#elif defined(__aarch64__)
    return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;  // never the plug-in's: it is not left, the forced end comes instead
#endif
}

bool inPlugin(uintptr_t pc)
{
    for (int i = 0; i < ranges; ++i)
        if (pc >= rangeStart[i] && pc < rangeEnd[i])
            return true;
    return false;
}

int collectRanges(dl_phdr_info* info, size_t, void* base)
{
    if (info->dlpi_addr != *static_cast<ElfW(Addr)*>(base))
        return 0;
    for (int i = 0; i < info->dlpi_phnum && ranges < kMaxRanges; ++i) {
        const ElfW(Phdr)& p = info->dlpi_phdr[i];
        if (p.p_type == PT_LOAD && (p.p_flags & PF_X)) {
            rangeStart[ranges] = info->dlpi_addr + p.p_vaddr;
            rangeEnd[ranges] = rangeStart[ranges] + p.p_memsz;
            ++ranges;
        }
    }
    return 1;
}

void findRanges(void* library)
{
    ranges = 0;
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map) {
        ElfW(Addr) base = map->l_addr;
        dl_iterate_phdr(collectRanges, &base);
    }
}

void writeLine(const char* line, int length)
{
    [[maybe_unused]] ssize_t n = write(2, line, static_cast<size_t>(length));
}

[[noreturn]] void forceEnd(bool forExit)
{
    if (forExit)
        writeLine(exitEndLine, exitEndLength);
    else
        writeLine(overrunEndLine, overrunEndLength);
    forcedEnd();
    _exit(forExit ? 0 : 1);  // nothing to hand over to
}

void setTimer(int us)
{
    itimerval t{{0, us}, {0, us}};
    setitimer(ITIMER_REAL, &t, nullptr);
}

// What the plug-in is to be left for now, if anything; the forced end when it has not been
// caught where it may be left in time.
Leave judge(long long now)
{
    const long long exitAt = exitAtMs;
    if (exitAt != kNone && now - exitAt >= kExitForceMs)
        forceEnd(true);
    if (now - deadlineMs >= kOverrunForceMs)
        forceEnd(false);
    if (exitAt != kNone && now - exitAt >= kExitGraceMs)
        return kForExit;
    return now >= deadlineMs ? kOverran : kStay;
}

void onTick(int, siginfo_t*, void* context)
{
    if (!active)
        return;
    const long long now = sinceStart(nowMs());
    const bool notAsking = now - askedAtMs >= kNotAskingMs;
    if (!pressSeen && exitPressed(notAsking))
        pressSeen = 1;
    if (exitAtMs == kNone && (terminated || pressSeen))
        exitAtMs = static_cast<sig_atomic_t>(now);
    leaving = judge(now);
    if (leaving != kStay && inPlugin(interruptedAt(context))) {
        active = 0;
        siglongjmp(escape, leaving);
    }
}

void onTermination(int sig)
{
    terminated = 1;
    const struct sigaction& before = passedOn[sig];
    if (before.sa_handler == SIG_DFL) {
        signal(sig, SIG_DFL);
        raise(sig);
    } else if (before.sa_handler != SIG_IGN) {
        before.sa_handler(sig);
    }
    // SDL's handler sets itself again each time: the watch stays first.
    struct sigaction again{};
    again.sa_handler = onTermination;
    again.sa_flags = SA_RESTART;
    sigemptyset(&again.sa_mask);
    sigaction(sig, &again, nullptr);
}

void prepareLines(const char* path)
{
    overrunLength = snprintf(overrunLine, sizeof overrunLine,
                             "dova: %s did not end in time: left out for the rest of the show\n", path);
    overrunEndLength = snprintf(overrunEndLine, sizeof overrunEndLine,
                                "dova: %s did not end in time and cannot be left: the show ends\n", path);
    exitEndLength = snprintf(exitEndLine, sizeof exitEndLine,
                             "dova: %s did not end on the request to quit: the show ends\n", path);
    for (int* n : {&overrunLength, &overrunEndLength, &exitEndLength})
        *n = *n < 0 ? 0 : *n >= static_cast<int>(sizeof overrunLine) ? static_cast<int>(sizeof overrunLine) - 1 : *n;
}

// A quit waiting in SDL's queue before the plug-in starts: a plug-in that never asks would
// never let the show see it.
bool quitQueued()
{
    SDL_Event events[128];
    const int n = SDL_PeepEvents(events, 128, SDL_PEEKEVENT,
                                 SDL_EVENTMASK(SDL_QUIT) | SDL_EVENTMASK(SDL_KEYDOWN) | SDL_EVENTMASK(SDL_JOYBUTTONDOWN));
    for (int i = 0; i < n; ++i) {
        if (events[i].type == SDL_QUIT)
            return true;
        for (const Binding<ShowAction>& b : kShowControls)
            if (b.action == ShowAction::Quit && matches(b, events[i]))
                return true;
    }
    return false;
}

void arm(void* library, const char* path, unsigned duration)
{
    static bool installed = false;
    if (!installed) {
        struct sigaction tick{};
        tick.sa_sigaction = onTick;
        tick.sa_flags = SA_SIGINFO | SA_RESTART;
        sigemptyset(&tick.sa_mask);
        installed = sigaction(SIGALRM, &tick, nullptr) == 0;
    }
    openPressWatch();
    dropOldPresses();
    findRanges(library);
    prepareLines(path);
    startMs = nowMs();
    deadlineMs = sinceStart(startMs + static_cast<long long>(duration) + kOverrunMs);
    askedAtMs = 0;
    exitAtMs = terminated || quitQueued() ? 0 : kNone;
    leaving = kStay;
    pressSeen = 0;
    active = 1;
    setTimer(kTickUs);
}

void disarm()
{
    active = 0;
    setTimer(0);
}

// What a plug-in left behind on the host's surfaces: a lock makes every later blit fail.
void tidy(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame)
{
    for (SDL_Surface* s : {screen, oldFrame, newFrame}) {
        while (s->locked)
            SDL_UnlockSurface(s);
        SDL_SetClipRect(s, nullptr);
    }
}

}  // namespace

FadeEnd runWatched(FadeFunction fade, void* library, const char* path, SDL_Surface* screen,
                   SDL_Surface* oldFrame, SDL_Surface* newFrame, unsigned duration)
{
    const int left = sigsetjmp(escape, 1);
    if (left == 0) {
        arm(library, path, duration);
        fade(screen, oldFrame, newFrame);
        disarm();
        return FadeEnd::Returned;
    }
    disarm();
    tidy(screen, oldFrame, newFrame);
    if (left == kOverran) {
        writeLine(overrunLine, overrunLength);
        return FadeEnd::Overran;
    }
    // A press the watch saw may have reached it alone (a pad shared with SDL): the show ends.
    if (pressSeen) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    return FadeEnd::LeftForExit;
}

void atHostService(bool asking)
{
    if (!active)
        return;
    if (asking)
        askedAtMs = sinceStart(nowMs());
    const int left = leaving;
    if (left != kStay) {
        active = 0;
        siglongjmp(escape, left);
    }
}

void exitRequestAnswered()
{
    if (active && exitAtMs == kNone)
        exitAtMs = sinceStart(nowMs());
}

void watchTerminationSignals()
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(sig, nullptr, &passedOn[sig]) != 0 || (passedOn[sig].sa_flags & SA_SIGINFO))
            continue;
        struct sigaction watch{};
        watch.sa_handler = onTermination;
        watch.sa_flags = SA_RESTART;
        sigemptyset(&watch.sa_mask);
        sigaction(sig, &watch, nullptr);
    }
}
