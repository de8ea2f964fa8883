// A card that stops answering never holds the show: with every call on it hanging (a FUSE
// folder of the test's own, stalled on command), SELECT hands over within half a second,
// the show itself having made no call on the card, and nothing of it is left once the card
// answers again.
#include "harness.h"
#include "tracetime.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace e2e;

namespace {

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255};
const int kEndBoundMs = 5000;        // wall time, for a loaded machine
const double kReactionBoundS = 0.5;  // in the program's own timestamps

dev_t deviceOf(const std::string& path)
{
    struct stat s;
    return stat(path.c_str(), &s) == 0 ? s.st_dev : 0;
}

// The test's card: folder, seen through stallfs at mountPoint. Unmounted, answering again,
// when it goes.
class Card {
public:
    Card(const std::string& folder, const std::string& mountPoint, const std::string& log)
        : point(mountPoint), log(log), pid(-1)
    {
        const std::string program = DOVA_STALLFS;
        if (program.empty() || access("/dev/fuse", R_OK | W_OK) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            execl(program.c_str(), program.c_str(), folder.c_str(), mountPoint.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const dev_t plain = deviceOf(folder);
        mounted = pollUntil([&] { return deviceOf(mountPoint) != plain || !alive(); }, 10000) && alive();
    }
    ~Card()
    {
        if (pid <= 0)
            return;
        resume();
        umount2(point.c_str(), MNT_DETACH);
        kill(pid, SIGTERM);
        if (!pollUntil([&] { return !alive(); }, 5000))
            kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    // Why the card cannot be had here; empty when it is mounted.
    std::string missing() const
    {
        if (std::string(DOVA_STALLFS).empty())
            return "built without libfuse3 (libfuse3-dev)";
        if (pid < 0)
            return "no /dev/fuse to mount a FUSE folder with";
        return mounted ? "" : "FUSE cannot be mounted here: " + output();
    }
    void stall() { kill(pid, SIGUSR1); }
    void resume() { kill(pid, SIGUSR2); }
    std::string output() const
    {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    bool alive() { return waitpid(pid, nullptr, WNOHANG) == 0; }

    std::string point, log;
    int pid;
    bool mounted = false;
};

class StalledCard : public testing::TestWithParam<int> {
protected:
    StalledCard() : folder(false)
    {
        folder.mkdirs("backing");
        folder.mkdirs("card");
        Image(320, 240, kRed).writeBmp(folder.file("backing/a.bmp"));
        Image(320, 240, kGreen).writeBmp(folder.file("backing/b.bmp"));
        Image(320, 240, kBlue).writeBmp(folder.file("backing/c.bmp"));
        card = std::make_unique<Card>(folder.file("backing"), folder.file("card"), folder.file("stallfs.log"));
    }

    Display display;
    RunFolder folder;
    std::unique_ptr<Card> card;
};

// Lines of the program's own process (not its decoder processes) that name text, from the
// time after on, with their times.
std::vector<std::pair<double, std::string>> linesOf(const std::string& trace, int program, const std::string& text,
                                                    double after)
{
    std::vector<std::pair<double, std::string>> lines;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        int pid = 0;
        double at = 0;
        fields >> pid >> at;
        if (pid == program && at >= after && line.find(text) != std::string::npos)
            lines.emplace_back(at, line);
    }
    return lines;
}

}  // namespace

// R pressed once or twice after the card stalls: the show stands with the next picture's
// decode stuck on the card, or waits on a decode stuck there; or R with SELECT at once, in
// one pass of the show, whose change then waits on the card only briefly.
TEST_P(StalledCard, SelectHandsOverWithinHalfASecondWhileEveryCallOnTheCardHangs)
{
    if (!card->missing().empty())
        GTEST_SKIP() << card->missing();
    folder.writeConfig(folder.file("card"), 0, 0, 1, 0, 0, 1000);
    Options options;
    options.traceExec = true;
    options.traceAlso = ",read,%file";
    Dova dova(display, folder, options);
    ASSERT_TRUE(dova.waitFor(showsMenu)) << dova.errors();
    dova.press(Gp2xButton::Start);
    ASSERT_TRUE(dova.waitFor([](const Image& i) { return filled(i, kRed); })) << dova.errors();
    const int program = dova.programId();
    const double stalled = wallSeconds();
    card->stall();
    for (int i = 0; i < std::max(1, GetParam()); ++i)
        dova.press(Gp2xButton::R);
    if (GetParam() > 0) {
        ASSERT_TRUE(pollUntil([&] { return card->output().find("stalled ") != std::string::npos; }, 20000))
            << card->output();
        ASSERT_TRUE(dova.running());
    }

    const long long pressed = nowMs();
    dova.press(Gp2xButton::Select);
    // The program's own end; strace, which runs it, waits for every process it traced, the
    // killed decoders stuck on the card among them.
    EXPECT_TRUE(pollUntil([&] { const char s = processState(program); return s == 0 || s == 'Z'; }, 60000));
    EXPECT_LT(nowMs() - pressed, kEndBoundMs);
    const std::string trace = dova.trace();
    expectOneHandOver(trace);
    // From the show's read of SELECT on the pad (value 1, button 9) to the device menu.
    const auto select = linesOf(trace, program, "\\1\\0\\1\\t", stalled);
    ASSERT_FALSE(select.empty()) << trace;
    const double reaction = traceTime(trace, "execve(\"/usr/gp2x/gp2xmenu\"") - select[0].first;
    RecordProperty("reaction_ms", static_cast<int>(reaction * 1000));
    EXPECT_GE(reaction, 0);
    EXPECT_LT(reaction, kReactionBoundS) << trace;
    // Once it stalled, the show made no call on the card; its decoders did.
    const auto onCard = linesOf(trace, program, folder.file("card"), stalled);
    EXPECT_TRUE(onCard.empty()) << onCard[0].second;

    // Killed, what waited on the card goes once the card answers.
    card->resume();
    EXPECT_EQ(dova.wait(60000), 0) << dova.errors();
    EXPECT_TRUE(pollUntil([&] { return processGroup(dova.processId()).empty(); }, 20000));
}

std::string situation(const testing::TestParamInfo<int>& info)
{
    const char* names[] = {"ChangingInThePassThatQuits", "StandingWithTheNextDecodeStuck", "WaitingOnAStuckDecode"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(PressesAfterTheStall, StalledCard, testing::Values(0, 1, 2), situation);
