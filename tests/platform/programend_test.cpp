// The one way out: the end set last runs once, whatever ends the process, and the status stays.
#include "programend.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

void sayFirst() { fputs("first\n", stderr); }
void saySecond() { fputs("second\n", stderr); }

}  // namespace

TEST(ProgramEnd, RunsTheEndSetLastOnceAtEveryExit)
{
    EXPECT_EXIT(
        {
            setProgramEnd(sayFirst);
            setProgramEnd(saySecond);
            endProgram(5);
        },
        testing::ExitedWithCode(5), "^second\n$");
    // A library's own exit() takes the same way out.
    EXPECT_EXIT(
        {
            setProgramEnd(saySecond);
            exit(4);
        },
        testing::ExitedWithCode(4), "^second\n$");
    EXPECT_EXIT(endProgram(3), testing::ExitedWithCode(3), "^$");
}
