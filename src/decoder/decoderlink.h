// The show's one link to its decoder children, whichever process forks them: the decoder
// process when this link holds it, else the show itself.
#ifndef DOVA_DECODERLINK_H
#define DOVA_DECODERLINK_H

#include "decodechannel.h"

#include <sys/types.h>

// One decode at a time. The decoder process is claimed at construction when it runs and no
// other link has it; a link without it, or whose decoder process is gone, forks its own
// children, which endDecoderChildren ends if nothing did before.
class DecoderLink {
public:
    DecoderLink();
    // Ends a child still running.
    ~DecoderLink();
    DecoderLink(const DecoderLink&) = delete;
    DecoderLink& operator=(const DecoderLink&) = delete;

    // Starts a child that decodes job under limits into the result area, its wall-clock
    // limit counted from now; false when none could be started (or no area could be mapped).
    bool start(const DecodeJob& job, const DecodeLimits& limits);
    // Milliseconds left of the running child's wall-clock limit; 0 or below: past it.
    long long msLeft() const;
    // Readable once the running child may have ended.
    int readable() const { return channel; }
    // True once the running child has ended by itself, with its status: waitpid's, or
    // kDecodeNotStarted when the decoder process could not start it (start again to fork
    // one here). Never waits but for a child that has published its picture and is on its
    // way out, and not past the wall-clock limit (then false: abandon it).
    bool ended(int* status);
    // Ends the running child at once; it is reaped here or by the decoder process.
    void abandon();
    // Where a child that exited cleanly left its picture.
    const DecodedPicture& result() const { return *area; }

private:
    void clear();

    bool service;          // this link holds the decoder process
    DecodedPicture* area;  // shared with the children; null when it could not be mapped
    bool ownArea;          // mapped here, not the decoder process's
    unsigned job;          // the decoder process's number for the running job; 0: none there
    pid_t child;           // the show's own child, when job is 0
    int channel;           // readable once the child has written or ended, or a reply has come
    long long deadlineMs;  // of the running child, on the monotonic clock
};

// Ends every child a link of this process forked itself and that still runs; the show's end
// calls it before the decoder process goes, so that none outlives the show.
void endDecoderChildren();

#endif
