// The show's side of a decode: limits, the job's state, the wait and its clock.
#include "pictureloader.h"

#include "decoderchild.h"
#include "decoderprocess.h"
#include "memoryroom.h"
#include "picturecheck.h"
#include "picturesize.h"
#include "sdltools.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <ctime>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const unsigned long long kMiB = 1024ull * 1024ull;
// Decoder buffers (libjpeg's, libpng's rows, zlib's window) and the shown picture, for
// pictures whose header tells no size or a small one.
const unsigned long long kAddressFloor = 48 * kMiB;
// A decoded 32-bit picture, its 16-bit conversion and its turned copy, with room to spare.
const unsigned long long kBytesPerPixel = 16;
// Processor time: the floor, plus the smaller of a budget per declared pixel and one per byte
// of file, capped. Measured here (bench/decode_limits.sh), the handheld some 30 times slower:
// the slowest genuine picture per pixel, a 50 MP progressive photo JPEG, takes 50 ns a pixel
// (75 s there): 3 us a pixel gives it twice that. The most compressed ones need most per
// byte: a flat 12 MP RGB PNG of 42 KB takes 0.2 s (6 s there), 250 us a byte gives it 10 s
// over the floor, a flat 50 MP JPEG of 590 KB 147 s. The floor alone holds a flat 12 MP
// one-bit PNG of 7 KB (2 s there); a 4 KB file gets the floor and one second.
const unsigned long long kCpuFloorUs = 5000000;
const unsigned long long kCpuUsPerPixel = 3;
const unsigned long long kCpuUsPerByte = 250;
// Nothing genuine needs longer; R and L leave a wait at any time.
const unsigned long long kCpuCapUs = 150000000;
// The child shares the processor with the show, so its clock runs at about half speed.
const unsigned kWallPerCpu = 2;
const unsigned kWallSlackMs = 2000;
// How often the wait looks at the input queue: well inside the 100 ms a quit may take.
const int kWaitSliceMs = 10;

long long nowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Children the show forked itself and that still run, ended by the exit handler so that none
// outlives the show.
const int kMaxChildren = 8;
pid_t liveChildren[kMaxChildren];

void endLiveChildren()
{
    for (pid_t& pid : liveChildren) {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            pid = 0;
        }
    }
}

void track(pid_t pid, pid_t replaced)
{
    static bool registered = false;
    if (!registered)
        registered = atexit(endLiveChildren) == 0;  // runs before the hand-over, registered first
    for (pid_t& slot : liveChildren)
        if (slot == replaced) {
            slot = pid;
            break;
        }
}

unsigned long long fileBytes(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && status.st_size > 0 ? static_cast<unsigned long long>(status.st_size) : 0;
}

}  // namespace

SDL_Surface* surfaceFromResult(const DecodedPicture& result)
{
    SDL_Surface* picture = nullptr;
    const Uint32 w = result.width, h = result.height;
    if (result.ready == decodedReady && w >= 1 && w <= Uint32(shownWidth) && h >= 1 && h <= Uint32(shownHeight)) {
        picture = sdlCreateSurface(static_cast<int>(w), static_cast<int>(h), 0);
        sdlLock(picture);
        for (Uint32 y = 0; y < h; ++y)
            memcpy(static_cast<Uint8*>(picture->pixels) + y * picture->pitch, result.pixels + y * w, w * 2);
        sdlUnlock(picture);
    }
    return picture;
}

bool signalFromOutside(int sig)
{
    // Faults of the decode itself, its processor-time and file-size limits, its own alarm.
    const int own[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP, SIGXCPU, SIGXFSZ, SIGALRM};
    return std::find(std::begin(own), std::end(own), sig) == std::end(own);
}

DecodeLimits decodeLimits(long long width, long long height, unsigned long long fileBytes,
                          unsigned long long roomBytes)
{
    // Both sides fit 32 bits in every format read, so the product cannot overflow.
    const unsigned long long pixels = static_cast<unsigned long long>(std::max(0LL, width))
                                      * static_cast<unsigned long long>(std::max(0LL, height));
    // Never more than the show can get, floor or not: a picture that cannot fit then fails
    // to allocate inside the child, and the out-of-memory killer never has to choose.
    const unsigned long long address = std::min(kAddressFloor + pixels * kBytesPerPixel, roomBytes);
    // Each term is capped before it is scaled, so that no product overflows.
    const unsigned long long byPixels = std::min(pixels, kCpuCapUs) * kCpuUsPerPixel;
    const unsigned long long byBytes = std::min(fileBytes, kCpuCapUs) * kCpuUsPerByte;
    const unsigned long long cpuUs = std::min(kCpuFloorUs + std::min(byPixels, byBytes), kCpuCapUs);
    const unsigned cpuSeconds = static_cast<unsigned>(cpuUs / 1000000);
    return DecodeLimits{address, cpuSeconds, cpuSeconds * 1000 * kWallPerCpu + kWallSlackMs};
}

PictureLoader::PictureLoader(const SDL_PixelFormat* screen)
    : area(nullptr), ownArea(false), service(claimDecoderProcess()), screen(screen), orientation(0), picture(-1),
      state(State::None), limits{0, 0, 0}, job(0), child(0), channel(-1), deadlineMs(0), endedFromOutside(false)
{
    // The decoder process's children write to its area: another loader's must not.
    area = service ? decoderProcessArea() : nullptr;
    if (!area) {
        void* shared = mmap(nullptr, sizeof(DecodedPicture), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ownArea = shared != MAP_FAILED;
        area = ownArea ? static_cast<DecodedPicture*>(shared) : nullptr;
    }
}

PictureLoader::~PictureLoader()
{
    cancel();
    if (ownArea)
        munmap(area, sizeof(DecodedPicture));
    if (service)
        releaseDecoderProcess();
}

void PictureLoader::cancel()
{
    if (state == State::Running)
        abandon();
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

void PictureLoader::prefetch(const std::string& name, int turn)
{
    if (state == State::None || name != file || turn != orientation)
        start(name, turn);
    poll();
}

void PictureLoader::poll()
{
    int status = 0;
    if (state == State::Running && ended(&status))
        conclude(status);
    else if (state == State::Running && nowMs() >= deadlineMs)
        abandon();
}

LoadResult PictureLoader::load(const std::string& name, int turn, InterruptTest interrupted)
{
    if (state == State::None || name != file || turn != orientation)
        start(name, turn);
    LoadResult result{nullptr, Interruption::None};
    if (state == State::Running)
        result.interruption = wait(interrupted);
    if (state == State::InProcess)
        result.picture = loadChecked(picture, file, orientation, screen);
    else if (state == State::Done)
        result.picture = take();
    result.endedFromOutside = state == State::Failed && endedFromOutside;
    cancel();
    return result;
}

void PictureLoader::start(const std::string& name, int turn)
{
    cancel();
    file = name;
    orientation = turn;
    state = State::Failed;
    endedFromOutside = false;
    picture = openRegular(file);
    if (picture >= 0) {
        const DeclaredSize size = declaredSize(picture, file);
        limits = decodeLimits(size.width, size.height, fileBytes(picture), memoryRoomNow());
        state = spawn() ? State::Running : State::InProcess;
    }
}

// Through the decoder process when there is one, else by a fork of the show.
bool PictureLoader::spawn()
{
    const DecodeJob decode{picture, file, orientation, screen};
    job = service ? requestDecode(decode, limits) : 0;
    child = job ? 0 : forkDecoderChild(decode, limits, area, &channel);
    if (!job && child <= 0)
        return false;
    if (job)
        channel = decoderProcessReplies();
    else
        track(child, 0);
    deadlineMs = nowMs() + limits.wallMs;
    return true;
}

Interruption PictureLoader::wait(InterruptTest interrupted)
{
    Interruption answer = Interruption::None;
    int status = 0;
    while (state == State::Running && answer == Interruption::None) {
        pollfd p{channel, POLLIN, 0};
        const long long left = deadlineMs - nowMs();
        const bool ready = ::poll(&p, 1, static_cast<int>(std::max(0LL, std::min<long long>(left, kWaitSliceMs)))) > 0;
        if (ready && ended(&status))
            conclude(status);
        else if (nowMs() >= deadlineMs)
            abandon();
        else if (interrupted)
            answer = interrupted();
    }
    if (answer != Interruption::None)
        abandon();
    return answer;
}

// True once the running decode has ended by itself, with its status; never waits but for a
// child of the show's own that has written its result and is on its way out.
bool PictureLoader::ended(int* status)
{
    if (job)
        return decodeEnded(job, status);
    pollfd p{channel, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    pid_t gone = 0;
    while ((gone = waitpid(child, status, WNOHANG)) == 0 && nowMs() < deadlineMs)
        usleep(1000);
    if (gone != child)
        *status = kDecodeKilled;  // not out by its deadline: abandon ends it
    return gone == child;
}

// Ends the running decode at once; the job has failed.
void PictureLoader::abandon()
{
    if (job) {
        abandonDecode(job);
    } else {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    conclude(kDecodeKilled);
}

// The job's state from the decode's end: a clean exit with a marked result is a picture; a
// decoder process that could not start a child leaves the show to decode it itself.
void PictureLoader::conclude(int status)
{
    if (!job) {
        track(0, child);
        close(channel);
    }
    const bool retry = job && status == kDecodeNotStarted;
    job = 0;
    child = 0;
    channel = -1;
    if (kChildKeepsErrors && status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == kChildSanitizerFinding) {
        fprintf(stderr, "dova: the decoder of %s made a sanitizer report\n", file.c_str());
        abort();
    }
    endedFromOutside = status >= 0 && WIFSIGNALED(status) && signalFromOutside(WTERMSIG(status));
    const bool clean = status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    state = clean && area->ready == decodedReady ? State::Done : State::Failed;
    if (retry)
        state = spawn() ? State::Running : State::InProcess;
    if (state == State::Running)
        return;
    if (state != State::InProcess)
        closePicture();
}

SDL_Surface* PictureLoader::take()
{
    return surfaceFromResult(*area);
}
