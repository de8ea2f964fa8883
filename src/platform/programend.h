// The program's one way out: every end of the program, whatever its status, comes here.
#ifndef DOVA_PROGRAMEND_H
#define DOVA_PROGRAMEND_H

// What an end does before the process goes: the show's hand-over to the device menu.
using ProgramEnd = void (*)();

// Sets the end every later exit of the process runs, once: endProgram, the return from main
// and a library's own exit() alike. Set once, by the show, as soon as SDL runs; an end
// before that (SDL would not start) hands over nothing.
void setProgramEnd(ProgramEnd end);

// Ends the program with status after the end that was set, if any; never returns. A child
// process that must not run the show's end registers its own exit handler after the fork.
[[noreturn]] void endProgram(int status);

#endif
