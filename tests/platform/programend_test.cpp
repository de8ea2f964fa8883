// The program's one way out: the end that was set runs once, however the process ends, and
// the status stays the one the process ended with. Each end runs in a process of its own.
#include "programend.h"
#include "runprogram.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Ends that leave their mark on standard output, where the test reads it.
void markA()
{
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, "A\n", 2);
}
void markB()
{
    [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, "B\n", 2);
}
// As a library called from the hand-over may do.
void markAndExitAgain()
{
    markA();
    exit(9);
}

const char* kReturnFromMain = "--return-from-main";

struct Ended {
    int status;  // the exit status; -1 when ended by a signal
    std::string marks;
};

// What becomes of a forked child that runs body, which is to end the process.
Ended inChild(void (*body)())
{
    int out[2];
    if (pipe(out) != 0)
        return {-2, ""};
    fflush(stdout);  // else the child's exit writes the test's own buffered output too
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        body();
        _exit(100);  // body came back
    }
    close(out[1]);
    Ended ended{-1, ""};
    runprogram::readAll(out[0], &ended.marks);
    close(out[0]);
    ended.status = runprogram::exitStatus(pid);
    return ended;
}

std::string thisProgram()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

}  // namespace

TEST(ProgramEnd, EndRunsOnceAtEveryExitAndTheStatusStays)
{
    struct Case {
        const char* what;
        void (*body)();
        int status;  // -1: any status, as long as the process exits
        const char* marks;
    };
    const Case cases[] = {
        {"exit()", [] { setProgramEnd(markA); exit(3); }, 3, "A\n"},
        {"endProgram", [] { setProgramEnd(markA); endProgram(5); }, 5, "A\n"},
        {"endProgram with status 0", [] { setProgramEnd(markA); endProgram(0); }, 0, "A\n"},
        {"set twice: the second replaces the first",
         [] { setProgramEnd(markA); setProgramEnd(markB); exit(4); }, 4, "B\n"},
        {"nothing set", [] { endProgram(1); }, 1, ""},
        // The status then is the end's own exit's business; the end must not run again.
        {"an end that calls exit() again", [] { setProgramEnd(markAndExitAgain); exit(2); }, -1, "A\n"},
        {"endProgram into an end that calls exit() again",
         [] { setProgramEnd(markAndExitAgain); endProgram(2); }, -1, "A\n"},
    };
    for (const Case& c : cases) {
        const Ended ended = inChild(c.body);
        if (c.status >= 0)
            EXPECT_EQ(ended.status, c.status) << c.what;
        else
            EXPECT_GE(ended.status, 0) << c.what << ": did not exit";
        EXPECT_EQ(ended.marks, c.marks) << c.what;
    }
}

TEST(ProgramEnd, EndRunsOnceOnReturnFromMain)
{
    const std::string self = thisProgram();
    ASSERT_FALSE(self.empty());
    std::string marks;
    // Where this program cannot be started again (an emulator the kernel does not hand ARM
    // programs to), nothing here can be seen.
    if (runProgram({self, kReturnFromMain, "0", "none"}, &marks) != 0 || !marks.empty())
        GTEST_SKIP() << "cannot start " << self << " here";
    EXPECT_EQ(runProgram({self, kReturnFromMain, "6", "end"}, &marks), 6);
    EXPECT_EQ(marks, "A\n");
}

// The tests, or with --return-from-main <status> <none|end>: sets the end (or not) and
// returns status from main.
int main(int argc, char** argv)
{
    if (argc == 4 && strcmp(argv[1], kReturnFromMain) == 0) {
        if (strcmp(argv[3], "end") == 0)
            setProgramEnd(markA);
        return atoi(argv[2]);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
