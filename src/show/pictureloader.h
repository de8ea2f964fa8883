// Pictures decoded in a child process with limits, so that no picture file can stop the show.
#ifndef DOVA_PICTURELOADER_H
#define DOVA_PICTURELOADER_H

#include "decoderlink.h"

#include <SDL.h>
#include <string>

// Asked every few milliseconds while the show waits for a decode: true ends the wait and
// abandons the decode. ask gets context back unchanged.
struct StopTest {
    bool (*ask)(void* context);
    void* context;
};

// True for a child's end by sig that its decode or its limits could not have raised.
bool signalFromOutside(int sig);

// Runs one decode at a time in a child process: loadShownPicture of the file under an
// address-space, CPU and wall-clock limit and, where the kernel has one, a system-call filter.
// The child comes through a DecoderLink: from the decoder process (see decoderprocess.h) when
// the show started one and this is the only loader using it; else from the show itself.
// A crash, a hang, running out of memory or a malformed result is a file that failed to load.
// A file that is not a regular one fails without being opened in a way that can block. The
// child opens the file, checks it and reads its size: this process makes no call on the
// file, so a card that stops answering holds up the child alone, which is abandoned at its
// wall-clock limit or when the show stops waiting, never waited for. Only when no child can
// be started is the picture opened and decoded in this process.
class PictureLoader {
public:
    // Pictures come in format (the screen's), which must outlive the loader.
    explicit PictureLoader(const SDL_PixelFormat* format);
    // Ends a decode still running.
    ~PictureLoader();
    PictureLoader(const PictureLoader&) = delete;
    PictureLoader& operator=(const PictureLoader&) = delete;

    // Starts decoding in the background unless this very job is already under way or done;
    // any other job is dropped. With failedAs, a file found as it was then is not decoded
    // again: the job fails at once, and unchanged() tells so.
    void prefetch(const std::string& file, int orientation, const FileStamp* failedAs = nullptr);
    // Collects (and reaps) a background decode that has finished or run out of time; never
    // waits. Called while the show stands idle, so that no finished child lingers.
    void collect();
    // The picture for the job (the caller frees it), or null: failed, or stopped. The
    // prefetched result when it is this job, else decoded now, waiting with stop asked every
    // few ms (null: never asked). A stop ends the child at once; the job is dropped either way.
    SDL_Surface* load(const std::string& file, int orientation, const StopTest* stop,
                      const FileStamp* failedAs = nullptr);
    // True once the job's decode has ended, with a picture or without: load will not wait.
    bool finished() const { return state == State::Done || state == State::Failed; }
    // True when the last load failed because its child was ended by a signal from outside (the
    // out-of-memory killer, a kill), not by one its own decode or limits raise nor by the show
    // ending it: maybe not the file's fault.
    bool endedFromOutside() const { return outside; }
    // True when the last load failed since the file was as failedAs said: it was not tried.
    bool unchanged() const { return same; }
    // The file's stamp as the last load's child found it, for remembering a failure by; false
    // when it did not get so far (a file missing, or a card that did not answer).
    bool stampOf(FileStamp* stamp) const;
    // Drops the job, ending its child.
    void cancel();

private:
    enum class State { None, Running, Done, Failed, InProcess };

    void start(const std::string& file, int orientation, const FileStamp* failedAs);
    bool spawn();
    State inProcess();
    void wait(const StopTest* stop);
    void abandonJob();
    void conclude(int status);
    void closePicture();

    DecoderLink link;
    const SDL_PixelFormat* format;
    std::string file;
    int orientation;
    int picture;  // the job's open file, only when it is decoded in this process
    State state;
    DecodeLimits limits;
    bool outside;  // the last job's child was ended by a signal from outside
    bool same;     // the last job's file was found as when it failed
    bool stamped;  // stamp holds the last job's file as its child found it
    FileStamp stamp;
    bool skipIfSame;  // the job is not to decode a file found as failedStamp
    FileStamp failedStamp;
};

#endif
