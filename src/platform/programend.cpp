// The one way out: a single exit handler, so that the order of ends is written in one place.
#include "programend.h"

#include <cstdlib>

namespace {

ProgramEnd programEnd = nullptr;

void runProgramEnd()
{
    const ProgramEnd end = programEnd;
    programEnd = nullptr;  // an exit() inside the end must not start it again
    if (end)
        end();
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
