// Times in an strace log of the program (Options::traceExec), which strace stamps itself.
#ifndef DOVA_E2E_TRACETIME_H
#define DOVA_E2E_TRACETIME_H

#include <sstream>
#include <string>
#include <sys/time.h>

namespace e2e {

// The wall clock in seconds, as strace stamps its lines.
inline double wallSeconds()
{
    timeval t;
    gettimeofday(&t, nullptr);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Seconds on the wall clock of the first line at or after position from that holds what; -1
// when none does. *at is set to the line's start.
inline double traceTime(const std::string& trace, const std::string& what, size_t from = 0, size_t* at = nullptr)
{
    const size_t found = trace.find(what, from);
    if (found == std::string::npos)
        return -1;
    const size_t line = trace.rfind('\n', found);
    const size_t start = line == std::string::npos ? 0 : line + 1;
    if (at)
        *at = start;
    // "pid seconds.micros call..."
    std::istringstream fields(trace.substr(start, found - start));
    long pid = 0;
    double seconds = -1;
    fields >> pid >> seconds;
    return seconds;
}

}  // namespace e2e

#endif
