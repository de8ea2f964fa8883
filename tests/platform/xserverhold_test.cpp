// The hold on the X server: taken only when SDL will use X11, through resets, let go at the end.
// The server is a stand-in on a display of its own that answers each connection as X does.
#include "xserverhold.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Listens where a client looks for display :number (the abstract socket X servers open on
// Linux); accepts every connection, cuts the first `dropped` unanswered as a resetting server
// does, and answers the others with a successful set-up that lists no screens.
class StandInServer {
public:
    explicit StandInServer(int dropped) : dropped(dropped), stop(false)
    {
        for (int n = 47000 + getpid() % 1000; number < 0 && n < 47050 + getpid() % 1000; ++n) {
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un at{};
            at.sun_family = AF_UNIX;
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            memcpy(at.sun_path + 1, name.data(), name.size());
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
            if (bind(fd, reinterpret_cast<sockaddr*>(&at), length) == 0 && listen(fd, 16) == 0) {
                listener = fd;
                number = n;
            } else {
                close(fd);
            }
        }
        if (number >= 0)
            serving = std::thread([this] { serve(); });
    }
    ~StandInServer()
    {
        stop = true;
        if (serving.joinable())
            serving.join();
        for (int fd : answered)
            close(fd);
        close(listener);
    }
    std::string display() const { return ":" + std::to_string(number); }
    bool listening() const { return number >= 0; }
    int accepted() const { return count; }
    // Connections answered whose client has not closed its end.
    int open()
    {
        const std::lock_guard<std::mutex> lock(guard);
        int alive = 0;
        for (int fd : answered) {
            char buffer[256];
            ssize_t n;
            while ((n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
            }
            alive += n != 0;  // nothing to read yet, but no end of the stream either
        }
        return alive;
    }

private:
    void serve()
    {
        while (!stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (++count <= dropped) {
                // As a reset cuts a client waiting for its answer: its request is in.
                pollfd request{fd, POLLIN, 0};
                ::poll(&request, 1, 10000);
                close(fd);
                continue;
            }
            const std::lock_guard<std::mutex> lock(guard);
            answered.push_back(fd);
            answer(fd);
        }
    }
    // Set-up success in the client's byte order: protocol 11.0, 8 words of fixed fields,
    // no vendor, no formats, no screens.
    static void answer(int fd)
    {
        char order = 'l';
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10000) > 0)
            [[maybe_unused]] ssize_t got = recv(fd, &order, 1, MSG_PEEK);
        const bool big = order == 'B';
        std::string reply(40, '\0');
        auto put16 = [&](size_t at, unsigned v) {
            reply[at + (big ? 1 : 0)] = char(v);
            reply[at + (big ? 0 : 1)] = char(v >> 8);
        };
        reply[0] = 1;
        put16(2, 11);
        put16(6, 8);
        put16(26, 0xFFFF);  // largest request
        reply[32] = 32;     // scan-line unit and pad
        reply[33] = 32;
        reply[34] = 8;      // keycodes
        reply[35] = char(255);
        [[maybe_unused]] ssize_t sent = send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    int dropped;
    int number = -1;
    int listener = -1;
    std::atomic<bool> stop;
    std::atomic<int> count{0};
    std::mutex guard;
    std::vector<int> answered;
    std::thread serving;
};

// Sets (or, with nullopt, removes) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name(name)
    {
        if (const char* old = getenv(name))
            before = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (before)
            setenv(name, before->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> before;
};

}  // namespace

TEST(XServerHold, HeldOnlyWhenSdlWillUseX11AndLetGoAtTheEnd)
{
    if (!dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD) && !dlopen("libxcb.so.1", RTLD_LAZY))
        GTEST_SKIP() << "no libxcb here, as on the handheld: the hold does nothing";
    struct Case {
        const char* what;
        std::optional<std::string> driver;
        int dropped;
        bool held;
        int connections;
    };
    // Without a display named there is nothing to connect to, hold or not.
    const Case cases[] = {
        {"no driver chosen", std::nullopt, 0, true, 1},
        {"empty driver", "", 0, true, 1},
        {"x11 chosen", "x11", 0, true, 1},
        {"the server resets twice first", std::nullopt, 2, true, 3},
        {"another driver chosen", "dummy", 0, false, 0},
    };
    for (const Case& c : cases) {
        StandInServer server(c.dropped);
        ASSERT_TRUE(server.listening());
        const ScopedEnv displayEnv("DISPLAY", server.display());
        const ScopedEnv driverEnv("SDL_VIDEODRIVER", c.driver);
        {
            const XServerHold hold;
            EXPECT_EQ(hold.holding(), c.held) << c.what;
            EXPECT_EQ(server.accepted(), c.connections) << c.what;
            EXPECT_EQ(server.open(), c.held ? 1 : 0) << c.what;
        }
        EXPECT_EQ(server.open(), 0) << c.what << ": still connected after the hold";
    }
}
