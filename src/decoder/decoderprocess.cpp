// The decoder process and the show's link to it: requests with the picture's descriptor one
// way, each child's end the other, over one socket pair whose messages keep their bounds.
#include "decoderprocess.h"

#include "decoderchild.h"
#include "picturecheck.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

long long monotonicMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

namespace {

enum class Kind : Uint32 { Decode = 0x64656331u, Abandon = 0x61626E31u };

// A request; a Decode carries the picture's descriptor and is followed by the file's name.
struct Request {
    Kind kind;
    Uint32 job;
    Sint32 orientation;
    PixelLayout format;  // the decoder process has no screen to ask
    DecodeLimits limits;
};

struct Reply {
    Uint32 job;
    Sint32 status;
};

// A name longer than a path can be is no file's.
const size_t kMaxName = 4096;
// Killing and reaping its child takes the decoder process well under a millisecond; one that
// takes this long to end on request is stuck.
const int kEndWaitMs = 200;
// A busy decoder process (reaping a child that takes its time to end, or not scheduled on a
// loaded machine) lets requests queue up, and the socket holds only a few (10 on Linux): the
// show then waits for room. One that takes no request for this long is stuck; 2 s once lost a
// working one on a machine loaded 8 times over.
const int kQueueWaitMs = 10000;
// The decoder process's name among the show's processes.
const char kProcessName[] = "dova-decoder";

// ---- the show's side ----

int decoderLink = -1;
pid_t process = 0;
pid_t owner = 0;  // the show that forked it: a fork of the show has no decoder process
DecodedPicture* area = nullptr;
bool claimed = false;
Uint32 lastJob = 0;

bool running()
{
    return decoderLink >= 0 && getpid() == owner;
}

// Set once the decoder process is reaped, by the show or by childEnded: its number may then
// be another child's, and is waited for no more.
volatile sig_atomic_t processReaped = 0;
struct sigaction previousChildAction;

// SIGCHLD: a decoder process killed from outside is reaped when it dies, not at the next
// request. Only that process is waited for: the show's own decoder children are reaped where
// they are watched. Calls only async-signal-safe functions.
void childEnded(int sig, siginfo_t* info, void* context)
{
    const int saved = errno;
    if (!processReaped && process > 0 && waitpid(process, nullptr, WNOHANG) == process)
        processReaped = 1;
    errno = saved;
    if (previousChildAction.sa_flags & SA_SIGINFO) {
        if (previousChildAction.sa_sigaction)
            previousChildAction.sa_sigaction(sig, info, context);
    } else if (previousChildAction.sa_handler != SIG_DFL && previousChildAction.sa_handler != SIG_IGN) {
        previousChildAction.sa_handler(sig);
    }
}

void reapWhenItDies()
{
    static bool installed = false;
    struct sigaction action{};
    action.sa_sigaction = childEnded;
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    sigemptyset(&action.sa_mask);
    if (!installed)
        installed = sigaction(SIGCHLD, &action, &previousChildAction) == 0;
}

// Blocks SIGCHLD while the show reaps the decoder process itself, so that the handler never
// waits for a number already handed back.
class ChildSignalHeld {
public:
    ChildSignalHeld()
    {
        sigset_t child;
        sigemptyset(&child);
        sigaddset(&child, SIGCHLD);
        sigprocmask(SIG_BLOCK, &child, &before);
    }
    ~ChildSignalHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
    ChildSignalHeld(const ChildSignalHeld&) = delete;
    ChildSignalHeld& operator=(const ChildSignalHeld&) = delete;

private:
    sigset_t before;
};

// ---- the decoder process ----

struct Child {
    pid_t pid;
    Uint32 job;
    int ended;  // readable once the child has finished or died
};

void reply(int socket, Uint32 job, int status)
{
    const Reply r{job, status};
    [[maybe_unused]] ssize_t sent = send(socket, &r, sizeof r, MSG_NOSIGNAL);
}

// Collects the child's end (killing it first when asked) and tells the show. A child that
// reports its result done is told as a clean exit at once: all it has left is _exit, and the
// show need not wait while the kernel takes its memory apart.
void reap(int socket, Child& child, bool killFirst)
{
    char done = 0;
    const bool early = !killFirst && read(child.ended, &done, 1) == 1 && done == 1;
    if (early)
        reply(socket, child.job, 0);  // waitpid's status of exit(0)
    const int status = reapChild(child.pid, killFirst);
    if (!early)
        reply(socket, child.job, killFirst ? kDecodeKilled : status);
    close(child.ended);
    child = Child{0, 0, -1};
}

// One request, its size checked: the header, a name that fits, and for a decode one
// descriptor. Returns the bytes read (0: the show is gone), -1 for a malformed one.
ssize_t receive(int socket, Request& request, std::string& name, int& picture)
{
    char buffer[sizeof(Request) + kMaxName];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
    iovec io{buffer, sizeof buffer};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    picture = -1;
    const ssize_t n = recvmsg(socket, &m, MSG_CMSG_CLOEXEC);
    const cmsghdr* c = n > 0 ? CMSG_FIRSTHDR(&m) : nullptr;
    if (c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
        memcpy(&picture, CMSG_DATA(c), sizeof picture);
    if (n <= 0)
        return n == 0 || errno != EINTR ? 0 : -1;
    if (static_cast<size_t>(n) < sizeof request || (m.msg_flags & (MSG_TRUNC | MSG_CTRUNC)))
        return -1;
    memcpy(&request, buffer, sizeof request);
    name.assign(buffer + sizeof request, static_cast<size_t>(n) - sizeof request);
    return n;
}

void startChild(int socket, const Request& r, const std::string& name, int picture, Child& child)
{
    const Uint32* masks = r.format.masks;
    SDL_Surface* format = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, static_cast<int>(r.format.bitsPerPixel),
                                               masks[0], masks[1], masks[2], masks[3]);
    int ended = -1;
    const pid_t pid = format ? forkDecoderChild(DecodeJob{picture, name, r.orientation, format->format}, r.limits,
                                                area, &ended)
                             : -1;
    if (format)
        SDL_FreeSurface(format);
    if (pid > 0)
        child = Child{pid, r.job, ended};
    else
        reply(socket, r.job, kDecodeNotStarted);
}

void handle(int socket, const Request& r, const std::string& name, int picture, Child& child)
{
    const bool abandoned = r.kind == Kind::Abandon && child.pid > 0 && child.job == r.job;
    if (child.pid > 0 && (abandoned || r.kind == Kind::Decode))
        reap(socket, child, true);  // one child at a time: a new job ends the old one
    if (r.kind == Kind::Decode && picture >= 0)
        startChild(socket, r, name, picture, child);
    else if (r.kind == Kind::Decode)
        reply(socket, r.job, kDecodeNotStarted);
}

[[noreturn]] void serve(int socket)
{
    Child child{0, 0, -1};
    for (;;) {
        pollfd p[2] = {{socket, POLLIN, 0}, {child.ended, POLLIN, 0}};
        if (poll(p, 2, -1) < 0)
            continue;
        if (child.pid > 0 && p[1].revents)
            reap(socket, child, false);
        if (!p[0].revents)
            continue;
        Request request;
        std::string name;
        int picture;
        const ssize_t n = receive(socket, request, name, picture);
        if (n == 0)
            break;
        if (n > 0)
            handle(socket, request, name, picture, child);
        if (picture >= 0)
            close(picture);  // the child has its own
    }
    if (child.pid > 0)
        reap(socket, child, true);
    _exit(0);  // never the show's exit handlers: its hand-over is the show's alone
}

// Dies with the show, whatever ends it; a show already gone before the request took hold
// left it to another parent, so it ends at once.
[[noreturn]] void becomeDecoderProcess(pid_t show, int socket)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != show)
        _exit(0);
    prctl(PR_SET_NAME, reinterpret_cast<unsigned long>(kProcessName), 0UL, 0UL, 0UL);
    prepareDecoderProcess();
    preparePictureCheck();  // its children inherit the mount table, should they check a picture
    serve(socket);
}

// Reads and drops the replies waiting; false when the decoder process has closed its end.
bool dropReplies()
{
    Reply r;
    ssize_t n;
    while ((n = recv(decoderLink, &r, sizeof r, MSG_DONTWAIT)) != 0)
        if (n < 0 && errno != EINTR)
            return true;
    return false;
}

// Sends m (size bytes) whole, waiting at most kQueueWaitMs while the queue is full. Replies
// that come meanwhile are dropped: a request is made only when the show awaits no job's end,
// and the decoder process must not be left stuck on a full queue of its own.
bool sendQueued(const msghdr& m, size_t size)
{
    const long long deadline = monotonicMs() + kQueueWaitMs;
    for (;;) {
        const ssize_t sent = sendmsg(decoderLink, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0 || (errno != EAGAIN && errno != EINTR))
            return sent == static_cast<ssize_t>(size);
        const long long left = deadline - monotonicMs();
        pollfd p{decoderLink, POLLOUT | POLLIN, 0};
        if (left <= 0 || (poll(&p, 1, static_cast<int>(left)) > 0 && (p.revents & POLLIN) && !dropReplies()))
            return false;
    }
}

// pid's children, as the kernel lists them; empty where it does not.
std::vector<pid_t> childrenOf(pid_t pid)
{
    std::vector<pid_t> children;
    const std::string id = std::to_string(pid);
    if (FILE* list = fopen(("/proc/" + id + "/task/" + id + "/children").c_str(), "re")) {
        for (int child; fscanf(list, "%d", &child) == 1;)
            children.push_back(child);
        fclose(list);
    }
    return children;
}

// Kills a decoder process that did not end on request. Its child, killed by its death signal,
// would end a moment after the show had gone on (or handed over), orphaned: the show adopts it
// for the while and reaps it, so that nothing of the show outlives this call.
void killStuck(pid_t pid)
{
    const bool adopting = prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL) == 0;
    const std::vector<pid_t> orphans = childrenOf(pid);
    reapChild(pid, true);
    for (pid_t orphan : orphans)
        waitpid(orphan, nullptr, 0);  // not ours when the decoder process reaped it first
    if (adopting)
        prctl(PR_SET_CHILD_SUBREAPER, 0UL, 0UL, 0UL, 0UL);  // never handed on to the device menu
}

// The decoder process is to end, or is gone, or no longer answers: the show forks its own
// children from now on.
void lose()
{
    close(decoderLink);
    decoderLink = -1;
    // A link closed asks it to end its child and itself, so that both are gone when the show
    // goes on.
    const ChildSignalHeld held;
    pid_t ended = processReaped ? process : 0;
    for (int ms = 0; ended == 0 && ms < kEndWaitMs; ++ms) {
        ended = waitpid(process, nullptr, WNOHANG);
        if (ended == 0)
            usleep(1000);
    }
    if (ended == 0)
        killStuck(process);
    processReaped = 1;
}

}  // namespace

bool startDecoderProcess()
{
    if (running())
        return true;
    claimed = false;  // a fork of a show that had one starts its own
    area = mapResultArea();
    int fds[2];
    if (!area)
        return false;
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0)
        return false;
    const pid_t show = getpid();
    // Held until its number is known, so that a decoder process dying at once is reaped too
    // (the decoder process unblocks its signals first thing).
    const ChildSignalHeld held;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        becomeDecoderProcess(show, fds[1]);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return false;
    }
    decoderLink = fds[0];
    process = pid;
    processReaped = 0;
    owner = show;
    reapWhenItDies();
    return true;
}

void endDecoderProcess()
{
    if (running())
        lose();
}

bool claimDecoderProcess()
{
    const bool free = running() && !claimed;
    claimed = claimed || free;
    return free;
}

void releaseDecoderProcess()
{
    claimed = false;
}

DecodedPicture* decoderProcessArea()
{
    return getpid() == owner ? area : nullptr;
}

unsigned requestDecode(const DecodeJob& job, const DecodeLimits& limits)
{
    if (!running() || job.name.size() > kMaxName)
        return 0;
    const Request r{Kind::Decode, ++lastJob, job.orientation, layoutOf(job.format), limits};
    iovec io[2] = {{const_cast<Request*>(&r), sizeof r}, {const_cast<char*>(job.name.data()), job.name.size()}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = io;
    m.msg_iovlen = 2;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &job.picture, sizeof(int));
    // A decoder process that takes no more requests is replaced by the show's own children.
    if (!sendQueued(m, sizeof r + job.name.size())) {
        lose();
        return 0;
    }
    return r.job;
}

int decoderProcessReplies()
{
    return decoderLink;
}

bool decodeEnded(unsigned job, int* status)
{
    Reply r;
    ssize_t n;
    while (running() && (n = recv(decoderLink, &r, sizeof r, MSG_DONTWAIT)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;  // nothing more there now
        if (n == sizeof r && r.job == job) {
            *status = r.status;
            return true;
        }
    }
    if (running())
        lose();  // the decoder process ended
    *status = kDecodeNotStarted;
    return true;
}

void abandonDecode(unsigned job)
{
    Request r{Kind::Abandon, job, 0, PixelLayout{0, {0, 0, 0, 0}}, DecodeLimits{0, 0, 0}};
    iovec io{&r, sizeof r};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    if (running() && !sendQueued(m, sizeof r))
        lose();
}
