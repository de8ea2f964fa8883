// The two transports of a decode behind one link: requests to the decoder process, or forks of
// the show's own with a registry that the show's end empties.
#include "decoderlink.h"

#include "decoderchild.h"
#include "decoderprocess.h"
#include "programend.h"

#include <algorithm>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Children the show forked itself and that still run, for endDecoderChildren.
const int kMaxChildren = 8;
pid_t liveChildren[kMaxChildren];
// A child that has closed its channel is ending; one that takes longer is stuck on the card.
const int kExitWaitMs = 50;
const int kEndWaitMs = 50;

void track(pid_t pid, pid_t replaced)
{
    for (pid_t& slot : liveChildren)
        if (slot == replaced) {
            slot = pid;
            break;
        }
    if (pid > 0)
        killAtForcedEnd(pid);
    else
        forgetAtForcedEnd(replaced);
}

}  // namespace

DecoderLink::DecoderLink()
    : service(claimDecoderProcess()), area(nullptr), ownArea(false), job(0), child(0), channel(-1), startedMs(0), wallMs(0)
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
        if (pid > 0) {
            killChild(pid);
            forgetAtForcedEnd(pid);
        }
        pid = 0;
    }
    // A moment for the killed to go; one stuck on the card is left, killed.
    for (int ms = 0; ms < kEndWaitMs && !reapKilled(); ++ms)
        usleep(1000);
}

// Through the decoder process when this link holds it and it runs, else by a fork of the show.
bool DecoderLink::start(const DecodeJob& decode, const DecodeLimits& limits, const FileStamp* failedAs)
{
    reapKilled();
    if (!area)
        return false;
    area->notes = DecodeNotes{failedAs != nullptr, failedAs ? *failedAs : FileStamp{0, 0}, 0, FileStamp{0, 0}, 0};
    job = service ? requestDecode(decode, limits) : 0;
    child = job ? 0 : forkDecoderChild(decode, limits, area, &channel);
    if (job)
        channel = decoderProcessReplies();
    else if (child > 0)
        track(child, 0);
    else
        child = 0;
    startedMs = monotonicMs();
    wallMs = limits.wallMs;
    return job || child;
}

long long DecoderLink::msLeft() const
{
    // The child's own sizing from the header, bounded by the most any header can buy.
    const unsigned told = area ? std::min(area->notes.wallMs, kMaxWallMs) : 0;
    return startedMs + std::max(wallMs, told) - monotonicMs();
}

const FileStamp* DecoderLink::stamp() const
{
    return area && area->notes.stamped ? &area->notes.stamp : nullptr;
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
    // Published: all it has left is its exit, which may close its picture on a card that
    // stopped answering. Else it has ended, or is ending and will be killed.
    char done = 0;
    const bool published = read(channel, &done, 1) == 1 && done == 1;
    if (!collectChild(child, status, kExitWaitMs)) {
        *status = published ? 0 : kDecodeKilled;  // 0: exit(0)'s
        killChild(child);
    }
    clear();
    return true;
}

void DecoderLink::abandon()
{
    if (job)
        abandonDecode(job);
    else if (child > 0)
        killChild(child);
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
