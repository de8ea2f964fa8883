// A fault anywhere in the show, a plug-in's included, hands over to the device menu; a plug-in
// that will not end is left and the show goes on without it, or hands over where it cannot;
// SELECT, Ctrl+C and the termination signals end the show within half a second whatever the
// plug-in does.
#include "harness.h"
#include "tracetime.h"

#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <tuple>

using namespace e2e;

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0};
// Wall time from the test's own side, with room for a machine whose every core is busy.
const int kEndBoundMs = 5000;
// The goal, held in the program's own timestamps: from its first sight of the request to the
// start of the device menu.
const double kReactionBoundS = 0.5;
const char kMenuStart[] = "execve(\"/usr/gp2x/gp2xmenu\"";

// The first read of the press watch that brought something: the program's first sight of a
// press it reads itself. -1 when there is none.
double firstWatchedRead(const std::string& trace)
{
    size_t line = 0;
    for (size_t at = 0; traceTime(trace, "readv(", at, &line) >= 0;) {
        const size_t end = trace.find('\n', line);
        const std::string text = trace.substr(line, end - line);
        if (text.find("= -1 ") == std::string::npos && text.find("= 0") == std::string::npos)
            return traceTime(trace, "readv(", line);
        if (end == std::string::npos)
            break;
        at = end;
    }
    return -1;
}

// No process of the show left once the killed ones have gone.
bool nothingLeft(Dova& dova)
{
    return pollUntil([&] { return processGroup(dova.processId()).empty(); }, 10000);
}

class FaultyPlugin : public testing::Test {
protected:
    FaultyPlugin() : folder(false) {}

    // Two pictures, red then green, and the one plug-in as the chosen transition.
    void prepare(const std::string& plugin, unsigned fadeTime)
    {
        Image(320, 240, kRed).writeBmp(folder.file("pictures/a.bmp"));
        Image(320, 240, kGreen).writeBmp(folder.file("pictures/b.bmp"));
        folder.mkdirs("plugins");
        ASSERT_TRUE(folder.copyIn(std::string(DOVA_BUILD_DIR) + "/testplugins/" + plugin + ".so",
                                  "plugins/" + plugin + ".so"));
        folder.writeConfig(folder.file("pictures"), 0, 0, 1, 0, 2, fadeTime);  // None, Random, it
    }

    Options options() const
    {
        Options o;
        o.traceExec = true;
        o.traceAlso = ",readv,kill";
        o.env = {"DOVA_FIXTURE_LOG=" + folder.file("transition.log")};
        return o;
    }

    int starts() const
    {
        const std::string log = folder.readFile("transition.log");
        int n = 0;
        for (size_t at = log.find("start"); at != std::string::npos; at = log.find("start", at + 1))
            ++n;
        return n;
    }

    // The show's first picture, then R: the change to the second begins its transition.
    void startTransition(Dova& dova)
    {
        ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
        dova.press(Gp2xButton::Start);
        ASSERT_TRUE(dova.waitFor([](const Image& i) { return filled(i, kRed); })) << dova.errors();
        dova.press(Gp2xButton::R);
    }

    void reachTransition(Dova& dova)
    {
        ASSERT_NO_FATAL_FAILURE(startTransition(dova));
        ASSERT_TRUE(pollUntil([&] { return starts() == 1; }, 20000)) << dova.errors();
    }

    int decoderProcess(Dova& dova)
    {
        for (int child : childrenOf(dova.programId())) {
            std::string comm;
            std::getline(std::ifstream("/proc/" + std::to_string(child) + "/comm"), comm);
            if (comm == "dova-decoder")
                return child;
        }
        return 0;
    }

    Display display;
    RunFolder folder;
};

enum class Request { Term, Int, Hup, Select, CtrlC };

const char* nameOf(Request r)
{
    const char* names[] = {"Term", "Int", "Hup", "Select", "CtrlC"};
    return names[static_cast<int>(r)];
}

class EndDuringPlugin : public FaultyPlugin, public testing::WithParamInterface<std::tuple<const char*, Request>> {};

}  // namespace

// The faults a plug-in makes, or any part of the show: the device menu starts, after the
// decoder process has been killed (its death signal would not come: an exec keeps the
// process). Without the menu the fault ends the program as it would have.
TEST_F(FaultyPlugin, AFaultAnywhereHandsOverAfterKillingTheDecoderProcess)
{
    ASSERT_NO_FATAL_FAILURE(prepare("fx_crash", 1000));
    struct Case {
        const char* what;
        int signal;  // sent while the menu shows; 0: the crashing plug-in's own fault
    };
    for (const Case& c : {Case{"SEGV", 0}, Case{"SEGV", SIGSEGV}, Case{"BUS", SIGBUS}, Case{"ILL", SIGILL},
                          Case{"FPE", SIGFPE}, Case{"ABRT", SIGABRT}}) {
        SCOPED_TRACE(c.what);
        Dova dova(display, folder, options());
        ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
        const int decoder = decoderProcess(dova);
        ASSERT_GT(decoder, 0);
        if (c.signal) {
            ASSERT_EQ(kill(dova.programId(), c.signal), 0);
        } else {
            ASSERT_NO_FATAL_FAILURE(startTransition(dova));
        }
        const int fault = c.signal ? c.signal : SIGSEGV;
        EXPECT_EQ(dova.wait(60000), 128 + fault) << dova.errors();
        const std::string trace = dova.trace();
        expectOneHandOver(trace);
        const size_t killed = trace.find("kill(" + std::to_string(decoder) + ", SIGKILL)");
        EXPECT_NE(killed, std::string::npos) << trace;
        EXPECT_LT(killed, trace.find(kMenuStart)) << trace;
        const double sight = traceTime(trace, std::string("--- SIG") + c.what + " ");
        EXPECT_GE(sight, 0) << trace;
        EXPECT_LT(traceTime(trace, kMenuStart) - sight, kReactionBoundS) << trace;
        EXPECT_TRUE(nothingLeft(dova));
    }
}

TEST_P(EndDuringPlugin, EndsWithinHalfASecondWithOneHandOver)
{
    const std::string plugin = std::get<0>(GetParam());
    const Request request = std::get<1>(GetParam());
    ASSERT_NO_FATAL_FAILURE(prepare(plugin, 600000));
    Dova dova(display, folder, options());
    ASSERT_NO_FATAL_FAILURE(reachTransition(dova));
    const int program = dova.programId();
    ASSERT_GT(program, 0);

    const double made = wallSeconds();
    const long long sent = nowMs();
    switch (request) {
    case Request::Term: ASSERT_EQ(kill(program, SIGTERM), 0); break;
    case Request::Int: ASSERT_EQ(kill(program, SIGINT), 0); break;
    case Request::Hup: ASSERT_EQ(kill(program, SIGHUP), 0); break;
    case Request::Select: dova.press(Gp2xButton::Select); break;
    case Request::CtrlC: ASSERT_TRUE(dova.key("ctrl+c")); break;
    }
    const int status = dova.wait(60000);
    EXPECT_LT(nowMs() - sent, kEndBoundMs);
    EXPECT_EQ(status, 0) << dova.errors();
    const std::string trace = dova.trace();
    expectOneHandOver(trace);
    EXPECT_TRUE(nothingLeft(dova));

    // The program's own first sight of the request: the signal's delivery, the watch's read
    // of the press; a press only SDL reads is timed from when the test made it.
    const char* signalLine[] = {"--- SIGTERM", "--- SIGINT", "--- SIGHUP"};
    double sight = request <= Request::Hup ? traceTime(trace, signalLine[static_cast<int>(request)])
                                           : firstWatchedRead(trace);
    if (sight < 0)
        sight = made;
    const double reaction = traceTime(trace, kMenuStart) - sight;
    RecordProperty("reaction_ms", static_cast<int>(reaction * 1000));
    EXPECT_GE(reaction, 0) << trace;
    EXPECT_LT(reaction, kReactionBoundS) << trace;
}

INSTANTIATE_TEST_SUITE_P(EveryStuckPlugin, EndDuringPlugin,
                         testing::Combine(testing::Values("fx_asking", "fx_spinning", "fx_sleeping"),
                                          testing::Values(Request::Term, Request::Int, Request::Hup,
                                                          Request::Select, Request::CtrlC)),
                         [](const testing::TestParamInfo<std::tuple<const char*, Request>>& info) {
                             std::string plugin = std::get<0>(info.param) + 3;
                             plugin[0] = static_cast<char>(toupper(plugin[0]));
                             return plugin + nameOf(std::get<1>(info.param));
                         });

class Overrun : public FaultyPlugin, public testing::WithParamInterface<const char*> {};

// A plug-in caught in its own code or in a host service is left after its time plus 2 s; the
// show goes on with the next picture and never loads it again.
TEST_P(Overrun, IsLeftOutAndTheShowGoesOn)
{
    const std::string plugin = GetParam();
    ASSERT_NO_FATAL_FAILURE(prepare(plugin, 500));
    Dova dova(display, folder, options());
    ASSERT_NO_FATAL_FAILURE(reachTransition(dova));
    const std::string line = "dova: plugins/" + plugin + ".so did not end in time: left out for the rest of the show\n";
    ASSERT_TRUE(pollUntil([&] { return dova.errors() == line; }, 30000)) << dova.errors();
    dova.press(Gp2xButton::R);  // back to red, as a plain cut
    EXPECT_TRUE(dova.waitFor([](const Image& i) { return filled(i, kRed); })) << dova.errors();
    dova.press(Gp2xButton::R);
    EXPECT_TRUE(dova.waitFor([](const Image& i) { return filled(i, kGreen); })) << dova.errors();
    EXPECT_EQ(starts(), 1);
    dova.press(Gp2xButton::Select);
    EXPECT_EQ(dova.wait(), 0);
    expectOneHandOver(dova.trace());
    EXPECT_EQ(dova.errors(), line);
}

INSTANTIATE_TEST_SUITE_P(CaughtWhereItMayBeLeft, Overrun, testing::Values("fx_spinning", "fx_asking"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param + 3); });

// One caught only inside a library (here asleep in SDL) cannot be left safely: the show hands
// over, saying so.
TEST_F(FaultyPlugin, OneThatOverrunsInsideALibraryHandsOver)
{
    ASSERT_NO_FATAL_FAILURE(prepare("fx_sleeping", 500));
    Dova dova(display, folder, options());
    ASSERT_NO_FATAL_FAILURE(reachTransition(dova));
    EXPECT_EQ(dova.wait(60000), 1);
    expectOneHandOver(dova.trace());
    EXPECT_EQ(dova.errors(), "dova: plugins/fx_sleeping.so did not end in time and cannot be left: the show ends\n");
    EXPECT_TRUE(nothingLeft(dova));
}
