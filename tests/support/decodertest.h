// The decoder tests' shared ground: pictures, the containment this platform can show, the
// decoder children seen through /proc, and a loader made with or without the decoder process.
#ifndef DOVA_DECODERTEST_H
#define DOVA_DECODERTEST_H

#include "decoderprocess.h"
#include "pictureloader.h"
#include "testpictures.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <memory>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// What a child here can be held to. qemu-user, which runs the ARM build's tests, keeps the
// address-space limit to itself (it needs the room) and refuses system-call filters.
struct Containment {
    bool addressSpace;
    bool filter;
};

inline bool inChild(bool (*probe)())
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(probe() ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline Containment platformContainment()
{
    auto limitShows = [] {
        const rlimit as{1ull << 30, 1ull << 30};
        if (setrlimit(RLIMIT_AS, &as) != 0)
            return false;
        std::ifstream in("/proc/self/limits");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("Max address space         unlimited") == std::string::npos;
    };
    auto filterLoads = [] {
        sock_filter allow = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
        sock_fprog program{1, &allow};
        return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
               && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    };
    return Containment{inChild(limitShows), inChild(filterLoads)};
}

inline bool samePixels(SDL_Surface* a, SDL_Surface* b)
{
    if (!a || !b || a->w != b->w || a->h != b->h)
        return false;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (pixelAt(a, x, y) != pixelAt(b, x, y))
                return false;
    return true;
}

inline std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> pids;
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t pid;
    while (in >> pid)
        pids.push_back(pid);
    return pids;
}

inline std::string slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Decoder children of this process: its own, or those of its decoder process.
inline std::vector<pid_t> children()
{
    std::vector<pid_t> pids;
    for (pid_t child : childrenOf(getpid())) {
        if (slurp("/proc/" + std::to_string(child) + "/comm") == "dova-decoder\n") {
            const std::vector<pid_t> grandchildren = childrenOf(child);
            pids.insert(pids.end(), grandchildren.begin(), grandchildren.end());
        } else {
            pids.push_back(child);
        }
    }
    return pids;
}

// The decoder process ends an abandoned child just after the show has asked, not before the
// show goes on; true once there are count decoder children.
inline bool childrenBecome(size_t count)
{
    for (int tries = 0; tries < 500 && children().size() != count; ++tries)
        usleep(10000);
    return children().size() == count;
}

inline bool onDescriptorOne(pid_t pid, const std::string& file)
{
    char target[512];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/fd/1").c_str(), target, sizeof target);
    return n > 0 && std::string(target, static_cast<size_t>(n)) == file;
}

// Ended: no such process, or only its exit status is left.
inline bool gone(pid_t pid)
{
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end == std::string::npos || stat.compare(end, 4, ") Z ") == 0;
}

// Asks to stop once it has been asked askedUntilStop times.
inline int askedUntilStop = 0;
inline bool stopAfterCountdown(void*)
{
    return --askedUntilStop <= 0;
}
inline const StopTest countdown{stopAfterCountdown, nullptr};

inline bool decoderProcessNamed()
{
    auto named = [] {
        const std::vector<pid_t> pids = childrenOf(getpid());
        return std::any_of(pids.begin(), pids.end(), [](pid_t pid) {
            return slurp("/proc/" + std::to_string(pid) + "/comm") == "dova-decoder\n";
        });
    };
    for (int tries = 0; tries < 500 && !named(); ++tries)
        usleep(10000);
    return named();
}

// Each case runs with the show forking its own decoder children and through the decoder process.
class DecoderTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (GetParam()) {
            ASSERT_TRUE(startDecoderProcess());
            // children() tells the decoder process by its name, which it takes just after the
            // fork: until then it would pass for a decoder child itself.
            ASSERT_TRUE(decoderProcessNamed());
        }
        made = std::make_unique<PictureLoader>(testScreen()->format);
        loader = made.get();
    }
    void TearDown() override
    {
        made.reset();
        endDecoderProcess();
    }

    TempDir dir;
    std::unique_ptr<PictureLoader> made;
    PictureLoader* loader = nullptr;
};

// The name of each case in a suite over DecoderTest.
inline std::string forkedBy(const testing::TestParamInfo<bool>& p)
{
    return p.param ? "TheDecoderProcess" : "TheShow";
}

#endif
