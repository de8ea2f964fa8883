// Pictures decoded in a child process with limits, so that no picture file can stop the show.
#ifndef DOVA_PICTURELOADER_H
#define DOVA_PICTURELOADER_H

#include "scaledimage.h"

#include <SDL.h>
#include <string>
#include <sys/types.h>

// What crosses from the decoder child: the shown picture's pixels in the screen's format,
// rows of `width` pixels packed. Lives in memory shared before the fork; the parent trusts
// none of it until the child has exited cleanly and the size has been checked.
struct DecodedPicture {
    Uint32 ready;  // decodedReady once the child has written the whole picture
    Uint32 width;
    Uint32 height;
    Uint16 pixels[shownWidth * shownHeight];
};

const Uint32 decodedReady = 0x646F7661u;

// The picture in `result`, copied into a new surface in the screen's format; null when the
// mark or the size is wrong (0, or more than shownWidth x shownHeight).
SDL_Surface* surfaceFromResult(const DecodedPicture& result);

// Limits one decode runs under.
struct DecodeLimits {
    unsigned long long addressBytes;  // on top of what the child inherits at the fork
    unsigned cpuSeconds;
    unsigned wallMs;  // enforced by the parent; the child also has an alarm a little later
};

// Limits for a picture that declares width x height (0 x 0: unknown) in a file of fileBytes,
// when the show can get at most roomBytes more memory (see memoryRoomNow; unboundedRoom when
// nothing tells). The time follows the smaller of the pixels and the bytes, so that a small
// file's header cannot buy more than the floor and a little.
DecodeLimits decodeLimits(long long width, long long height, unsigned long long fileBytes,
                          unsigned long long roomBytes);

// What the show wants instead of the picture it waits for; None: go on waiting.
enum class Interruption { None, Quit, Menu, Previous, Next };

// Asked every few milliseconds while the show waits for a decode; anything but None ends the
// wait and abandons the decode.
using InterruptTest = Interruption (*)();

struct LoadResult {
    SDL_Surface* picture;       // the shown picture (caller frees), or null: failed or abandoned
    Interruption interruption;  // what ended the wait before the decode had finished, or None
    // The decode failed by a signal from outside (the out-of-memory killer, a kill), not by
    // one its own decode or limits raise nor by the show ending it: maybe not the file's fault.
    bool endedFromOutside = false;
};

// True for a child's end by sig that its decode or its limits could not have raised.
bool signalFromOutside(int sig);

// Runs one decode at a time in a child process: loadShownPicture of the file under an
// address-space, CPU and wall-clock limit and, where the kernel has one, a system-call filter.
// The child is forked by the decoder process (see decoderprocess.h) when the show started one
// and this is the only loader using it; else by the show itself.
// A crash, a hang, running out of memory or a malformed result is a file that failed to load.
// A file that is not a regular one fails without being opened in a way that can block. The
// file is opened once, in this process; its size, checks and decode all read that descriptor.
// When no child can be started the picture is decoded in this process instead.
class PictureLoader {
public:
    // Pictures come in screen, the screen's pixel format, which must outlive the loader.
    explicit PictureLoader(const SDL_PixelFormat* screen);
    // Ends a decode still running.
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Starts decoding in the background unless this very job is already under way or done;
    // any other job is dropped.
    void prefetch(const std::string& file, int orientation);
    // Collects (and reaps) a background decode that has finished or run out of time; never
    // waits. Called while the show stands idle, so that no finished child lingers.
    void poll();
    // The picture for the job: the prefetched result when it is this job, else decoded now,
    // waiting with interrupted asked every few ms (null: never asked). An interruption ends
    // the child at once; the job is dropped either way.
    LoadResult load(const std::string& file, int orientation, InterruptTest interrupted);
    // True once the job's decode has ended, with a picture or without: load will not wait.
    bool finished() const { return state == State::Done || state == State::Failed; }
    // Drops the job, ending its child.
    void cancel();

private:
    enum class State { None, Running, Done, Failed, InProcess };

    void start(const std::string& file, int orientation);
    bool spawn();
    Interruption wait(InterruptTest interrupted);
    bool ended(int* status);
    void abandon();
    void conclude(int status);
    void closePicture();
    SDL_Surface* take();

    DecodedPicture* area;  // shared with the children; null when it could not be mapped
    bool ownArea;          // mapped here, not the decoder process's
    bool service;          // this loader has the decoder process
    const SDL_PixelFormat* screen;
    std::string file;
    int orientation;
    int picture;  // the job's open file until the job ends
    State state;
    DecodeLimits limits;
    unsigned job;  // the decoder process's number for the running job; 0: a child of the show
    pid_t child;   // the show's own child, when job is 0
    int channel;   // readable once the child has written or ended, or a reply has come
    long long deadlineMs;
    bool endedFromOutside;  // the job's child was ended by a signal from outside
};

#endif
