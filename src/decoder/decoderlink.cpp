// The two transports of a decode behind one link: requests to the decoder process, or forks of
// the show's own with a registry that the show's end empties.
#include "decoderlink.h"

#include "decoderchild.h"
#include "decoderprocess.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Children the show forked itself and that still run, for endDecoderChildren.
const int kMaxChildren = 8;
pid_t liveChildren[kMaxChildren];

void track(pid_t pid, pid_t replaced)
{
    for (pid_t& slot : liveChildren)
        if (slot == replaced) {
            slot = pid;
            break;
        }
}

}  // namespace

DecoderLink::DecoderLink()
    : service(claimDecoderProcess()), area(nullptr), ownArea(false), job(0), child(0), channel(-1), deadlineMs(0)
{
    // The decoder process's children write to its area: another link's must not.
    area = service ? decoderProcessArea() : nullptr;
    if (!area) {
        area = mapResultArea();
        ownArea = area != nullptr;
    }
}

DecoderLink::~DecoderLink()
{
    abandon();
    if (ownArea)
        unmapResultArea(area);
    if (service)
        releaseDecoderProcess();
}

void endDecoderChildren()
{
    for (pid_t& pid : liveChildren) {
        if (pid > 0)
            reapChild(pid, true);
        pid = 0;
    }
}

// Through the decoder process when this link holds it and it runs, else by a fork of the show.
bool DecoderLink::start(const DecodeJob& decode, const DecodeLimits& limits)
{
    job = service ? requestDecode(decode, limits) : 0;
    child = job ? 0 : forkDecoderChild(decode, limits, area, &channel);
    if (job)
        channel = decoderProcessReplies();
    else if (child > 0)
        track(child, 0);
    else
        child = 0;
    deadlineMs = monotonicMs() + limits.wallMs;
    return job || child;
}

long long DecoderLink::msLeft() const
{
    return deadlineMs - monotonicMs();
}

bool DecoderLink::ended(int* status)
{
    if (job) {
        const bool done = decodeEnded(job, status);
        if (done)
            clear();
        return done;
    }
    pollfd p{channel, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    pid_t gone = 0;
    while ((gone = waitpid(child, status, WNOHANG)) == 0 && msLeft() > 0)
        usleep(1000);
    const bool done = gone == child;
    if (done)
        clear();
    else
        *status = kDecodeKilled;  // not out by its deadline: abandon ends it
    return done;
}

void DecoderLink::abandon()
{
    if (job)
        abandonDecode(job);
    else if (child > 0)
        reapChild(child, true);
    clear();
}

// The running decode is over: its channel and registry entry go with it.
void DecoderLink::clear()
{
    if (!job && child > 0) {
        track(0, child);
        close(channel);
    }
    job = 0;
    child = 0;
    channel = -1;
}
