// Starting a program by its argument vector, no shell between, for tests and benchmarks.
// Header-only: the effect tests, the end-to-end harness and the benchmarks link no test library.
#ifndef DOVA_RUNPROGRAM_H
#define DOVA_RUNPROGRAM_H

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// What becomes of the program's standard error: this process's, or /dev/null.
enum class ProgramErrors { shown, hidden };

namespace runprogram {

// This process's environment with each NAME=value of extra in place of NAME's own entry.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> all;
    for (char** entry = environ; *entry; ++entry) {
        const std::string own = *entry;
        const size_t equals = own.find('=');
        const std::string name = own.substr(0, equals == std::string::npos ? own.size() : equals + 1);
        bool replaced = false;
        for (const std::string& e : extra)
            replaced = replaced || e.compare(0, name.size(), name) == 0;
        if (!replaced)
            all.push_back(own);
    }
    all.insert(all.end(), extra.begin(), extra.end());
    return all;
}

// The null-terminated array of C strings that the spawn calls take; valid while strings is.
inline std::vector<char*> cStrings(const std::vector<std::string>& strings)
{
    std::vector<char*> c;
    for (const std::string& s : strings)
        c.push_back(const_cast<char*>(s.c_str()));
    c.push_back(nullptr);
    return c;
}

inline void readAll(int fd, std::string* out)
{
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            out->append(buffer, size_t(n));
}

inline int exitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace runprogram

// Runs argv[0], looked up in PATH as a shell would, with the arguments argv; standard input
// from /dev/null, standard output appended to *out (to /dev/null without out), standard error
// as errors says, and this process's environment with env's NAME=value entries over it.
// Returns the exit status, or -1 when the program could not start or was ended by a signal.
inline int runProgram(const std::vector<std::string>& argv, std::string* out = nullptr,
                      ProgramErrors errors = ProgramErrors::shown,
                      const std::vector<std::string>& env = {})
{
    int channel[2] = {-1, -1};
    if (argv.empty() || (out && pipe2(channel, O_CLOEXEC) != 0))
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errors == ProgramErrors::hidden)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::vector<std::string> environment = runprogram::environmentWith(env);
    pid_t pid = -1;
    const bool started = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr,
                                      runprogram::cStrings(argv).data(),
                                      runprogram::cStrings(environment).data())
                         == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(channel[1]);  // the child's copy alone keeps the pipe open: end of file when it ends
        runprogram::readAll(channel[0], out);
        close(channel[0]);
    }
    return started ? runprogram::exitStatus(pid) : -1;
}

#endif
