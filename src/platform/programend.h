// The program's one way out: every end of the program, whatever its status, comes here.
#ifndef DOVA_PROGRAMEND_H
#define DOVA_PROGRAMEND_H

#include <sys/types.h>

// What an end does before the process goes: the show's hand-over to the device menu.
using ProgramEnd = void (*)();

// Sets the end every later exit of the process runs, once: endProgram, the return from main
// and a library's own exit() alike. Set once, by the show, as soon as SDL runs; an end
// before that (SDL would not start) hands over nothing.
void setProgramEnd(ProgramEnd end);

// Ends the program with status after the end that was set, if any; never returns. A child
// process that must not run the show's end registers its own exit handler after the fork.
[[noreturn]] void endProgram(int status);

// ---- the forced end, where no exit handler may run (a fault, a plug-in that will not stop)

// Sets what the forced end starts: program, with its own path as argv[0], from folder. The
// strings must live as long as the process. Until it is set the forced end starts nothing.
void setForcedEnd(const char* folder, const char* program);
// Processes the forced end kills first, since nothing else would end them once the process
// is replaced (a child's death signal follows its parent's end, not an exec): a decoder
// process or child. Up to 16; forget a pid once it is reaped, before it can be reused.
void killAtForcedEnd(pid_t pid);
void forgetAtForcedEnd(pid_t pid);
// Kills the processes listed, changes to the folder and replaces the process with the
// program; returns only when that cannot start. Async-signal-safe, for signal handlers: no
// exit handler runs, SDL is not shut down (its state may be what failed).
void forcedEnd();
// From now on a fault (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT), a plug-in's included,
// makes the forced end, on a stack of its own (a stack overflow is a fault too); when the
// program cannot start, the signal ends the process as it would have.
void forcedEndOnFaults();

#endif
