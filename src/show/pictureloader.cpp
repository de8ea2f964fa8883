// The show's side of a decode: the job's state, its limits and the wait, over one link to the children.
#include "pictureloader.h"

#include "decoderchild.h"
#include "memoryroom.h"
#include "picturecheck.h"
#include "pictureheader.h"
#include "shownpicture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csignal>
#include <iterator>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How often the wait looks at the input queue: well inside the 100 ms a quit may take.
const int kWaitSliceMs = 10;

// Sized as for a file that declares nothing: the child sizes them anew from the header.
DecodeLimits floorLimits()
{
    return decodeLimits(0, 0, 0, memoryRoomNow());
}

}  // namespace

bool signalFromOutside(int sig)
{
    // Faults of the decode itself, its processor-time and file-size limits, its own alarm.
    const int own[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP, SIGXCPU, SIGXFSZ, SIGALRM};
    return std::find(std::begin(own), std::end(own), sig) == std::end(own);
}

PictureLoader::PictureLoader(const SDL_PixelFormat* format)
    : format(format), orientation(0), picture(-1), state(State::None), limits{0, 0, 0, 0}, outside(false),
      same(false), stamped(false), stamp{0, 0}, skipIfSame(false), failedStamp{0, 0}
{
}

PictureLoader::~PictureLoader()
{
    cancel();
}

void PictureLoader::cancel()
{
    if (state == State::Running)
        abandonJob();
    closePicture();
    state = State::None;
    file.clear();
}

void PictureLoader::closePicture()
{
    if (picture >= 0)
        close(picture);
    picture = -1;
}

void PictureLoader::prefetch(const std::string& name, int turn, const FileStamp* failedAs)
{
    if (state == State::None || name != file || turn != orientation)
        start(name, turn, failedAs);
    collect();
}

bool PictureLoader::stampOf(FileStamp* into) const
{
    if (stamped)
        *into = stamp;
    return stamped;
}

void PictureLoader::collect()
{
    reapKilled();
    int status = 0;
    if (state == State::Running && link.ended(&status))
        conclude(status);
    else if (state == State::Running && link.msLeft() <= 0)
        abandonJob();
}

SDL_Surface* PictureLoader::load(const std::string& name, int turn, const StopTest* stop,
                                 const FileStamp* failedAs)
{
    if (state == State::None || name != file || turn != orientation)
        start(name, turn, failedAs);
    if (state == State::Running)
        wait(stop);
    SDL_Surface* result = nullptr;
    if (state == State::InProcess)
        result = loadShownPicture(picture, file, orientation, format);
    else if (state == State::Done)
        result = takePicture(link.result(), format);
    outside = state == State::Failed && outside;
    same = state == State::Failed && same;
    cancel();
    return result;
}

void PictureLoader::start(const std::string& name, int turn, const FileStamp* failedAs)
{
    cancel();
    file = name;
    orientation = turn;
    outside = same = stamped = false;
    limits = floorLimits();
    skipIfSame = failedAs != nullptr;
    if (failedAs)
        failedStamp = *failedAs;
    state = spawn() ? State::Running : inProcess();
}

bool PictureLoader::spawn()
{
    return link.start(DecodeJob{-1, file, orientation, format}, limits, skipIfSame ? &failedStamp : nullptr);
}

// No child could be started: the file is opened here, the one case in which a card that
// stops answering holds the show.
PictureLoader::State PictureLoader::inProcess()
{
    picture = openRegular(file);
    stamped = picture >= 0 && ::stampOf(picture, &stamp);
    same = stamped && skipIfSame && stamp == failedStamp;
    return picture >= 0 && !same ? State::InProcess : State::Failed;
}

// Until the decode ends, its time runs out or stop says so.
void PictureLoader::wait(const StopTest* stop)
{
    bool stopped = false;
    int status = 0;
    while (state == State::Running && !stopped) {
        pollfd p{link.readable(), POLLIN, 0};
        const long long left = link.msLeft();
        const bool ready = ::poll(&p, 1, static_cast<int>(std::max(0LL, std::min<long long>(left, kWaitSliceMs)))) > 0;
        if (ready && link.ended(&status))
            conclude(status);
        else if (link.msLeft() <= 0)
            abandonJob();
        else if (stop)
            stopped = stop->ask(stop->context);
    }
    if (stopped)
        abandonJob();
}

// Ends the running decode at once; the job has failed.
void PictureLoader::abandonJob()
{
    link.abandon();
    conclude(kDecodeKilled);
}

// The job's state from the decode's end: a clean exit with a marked result is a picture; a
// decoder process that could not start a child leaves the show to start one or decode it itself.
void PictureLoader::conclude(int status)
{
    if (kChildKeepsErrors && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kChildSanitizerFinding) {
        fprintf(stderr, "dova: the decoder of %s made a sanitizer report\n", file.c_str());
        abort();
    }
    outside = status >= 0 && WIFSIGNALED(status) && signalFromOutside(WTERMSIG(status));
    same = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kChildUnchanged;
    stamped = link.stamp() != nullptr;
    if (stamped)
        stamp = *link.stamp();
    const bool clean = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    state = clean && link.result().ready == decodedReady ? State::Done : State::Failed;
    if (status == kDecodeNotStarted)
        state = spawn() ? State::Running : inProcess();
}
