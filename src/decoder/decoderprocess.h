// The decoder process: a small process forked before the show maps its screen, fonts or
// plug-ins, which forks one decoder child per picture on the show's request.
#ifndef DOVA_DECODERPROCESS_H
#define DOVA_DECODERPROCESS_H

#include "decodechannel.h"

// Forks the decoder process. Call it first thing in main, before SDL_Init, so that it holds
// none of the show's mappings; false when it could not be started (the show then forks its
// own decoder children). It dies with the show, and its children with it.
bool startDecoderProcess();
// Ends the decoder process and its child, waiting for it; an exit handler of the show, to be
// registered after the hand-over's so that it runs before it.
void endDecoderProcess();

// For one DecoderLink of the process that started it: true when the decoder process runs and
// no other link has it; releaseDecoderProcess gives it back.
bool claimDecoderProcess();
void releaseDecoderProcess();
// The shared result area, mapped before the decoder process was forked; null when none.
DecodedPicture* decoderProcessArea();

// Sends job (its descriptor passed along) and its limits; waits only while the request queue
// is full, 10 s at most. The job's number, or 0 when the decoder process is
// gone or takes no request in that time (it is then ended, and the show forks its own).
unsigned requestDecode(const DecodeJob& job, const DecodeLimits& limits);
// Readable when a reply, or the end of the decoder process, is there.
int decoderProcessReplies();
// Reads the replies there, without waiting; true when job's end is among them, with its
// status (waitpid's, or kDecodeKilled or kDecodeNotStarted).
bool decodeEnded(unsigned job, int* status);
// Asks for job's child to be killed at once, waiting only as requestDecode does; its end is
// read no more.
void abandonDecode(unsigned job);

// Milliseconds on the monotonic clock, which the decode's deadlines are kept by.
long long monotonicMs();

#endif
