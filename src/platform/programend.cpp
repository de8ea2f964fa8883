// The one way out: a single exit handler, so that the order of ends is written in one place,
// and the forced end for where no exit handler may run.
#include "programend.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/wait.h>
#include <unistd.h>

namespace {

ProgramEnd programEnd = nullptr;

void runProgramEnd()
{
    const ProgramEnd end = programEnd;
    programEnd = nullptr;  // an exit() inside the end must not start it again
    if (end)
        end();
}

// Built before any fault can come: a handler may not allocate.
const char* forcedFolder = nullptr;
char* forcedArgv[2] = {nullptr, nullptr};
const int kKillSlots = 16;
volatile pid_t killSlots[kKillSlots];

const int kReapWaitMs = 100;

// Reaps what of the killed processes has gone; true when none is left.
bool allReaped()
{
    bool all = true;
    for (volatile pid_t& slot : killSlots) {
        if (slot > 0 && waitpid(slot, nullptr, WNOHANG) == 0)
            all = false;
        else
            slot = 0;
    }
    return all;
}

const int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
// Larger than MINSIGSTKSZ on every platform the program runs on, with room for the handler.
const size_t kFaultStackBytes = 64 * 1024;
alignas(16) char faultStack[kFaultStackBytes];

void onFault(int sig)
{
    forcedEnd();
    // Nothing to hand over to: the fault ends the process as it would have without us.
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

}  // namespace

void setProgramEnd(ProgramEnd end)
{
    static bool registered = false;
    if (!registered)
        registered = atexit(runProgramEnd) == 0;
    programEnd = end;
}

void endProgram(int status)
{
    exit(status);
}

void setForcedEnd(const char* folder, const char* program)
{
    forcedFolder = folder;
    forcedArgv[0] = const_cast<char*>(program);
}

void killAtForcedEnd(pid_t pid)
{
    for (volatile pid_t& slot : killSlots)
        if (slot == 0) {
            slot = pid;
            return;
        }
}

void forgetAtForcedEnd(pid_t pid)
{
    for (volatile pid_t& slot : killSlots)
        if (slot == pid)
            slot = 0;
}

void forcedEnd()
{
    for (volatile pid_t& slot : killSlots)
        if (slot > 0)
            kill(slot, SIGKILL);
    // Reaped when they go at once, as they do unless stuck on a card that does not answer:
    // such a one is left, killed, to the device menu, which the end must not wait for.
    for (int ms = 0; ms < kReapWaitMs && !allReaped(); ++ms) {
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (!forcedArgv[0])
        return;
    [[maybe_unused]] int moved = chdir(forcedFolder);
    execve(forcedArgv[0], forcedArgv, environ);
}

void forcedEndOnFaults()
{
    stack_t stack{};
    stack.ss_sp = faultStack;
    stack.ss_size = sizeof faultStack;
    const bool ownStack = sigaltstack(&stack, nullptr) == 0;
    struct sigaction action{};
    action.sa_handler = onFault;
    sigemptyset(&action.sa_mask);
    // Once only: a fault inside the end itself takes the default way out.
    action.sa_flags = SA_RESETHAND | SA_NODEFER | (ownStack ? SA_ONSTACK : 0);
    for (int sig : kFaults)
        sigaction(sig, &action, nullptr);
}
