// One decoder child: forked with the picture's descriptor, it decodes under limits and a
// system-call filter and leaves the shown picture in shared memory.
#ifndef DOVA_DECODERCHILD_H
#define DOVA_DECODERCHILD_H

#include "decodechannel.h"

#include <sys/types.h>

// Exit statuses of a decoder child besides 0 (the picture is in the shared area).
const int kChildExitCalled = 120;  // a library called exit() instead of returning
const int kChildFailed = 121;      // no picture the show can take
// A sanitizer build's child that reported a finding; the report is on standard error.
const int kChildSanitizerFinding = 122;
// Sanitizer builds keep the child's standard error for the sanitizer's reports.
#ifdef DOVA_SANITIZE
const bool kChildKeepsErrors = true;
#else
const bool kChildKeepsErrors = false;
#endif

// Builds the system-call filter the children load, once per process; later calls do nothing.
// Call it before the first fork, so that no child pays for building it.
void prepareDecoderFilter();
// For a process that forks decoder children and does nothing else (the decoder process),
// before its first fork: what every child would do alike is done here once. Its signals are
// set to the defaults and unblocked (for good: it must set no handler after), the filter is
// built, and the library functions a decode calls are bound by decoding two small pictures.
void prepareDecoderProcess();

// Forks a child that decodes job under limits into area and then ends. Returns its pid, with
// *ended the read end of a pipe that turns readable when the child has finished or died; -1
// when no child could be started. The child dies with this process.
pid_t forkDecoderChild(const DecodeJob& job, const DecodeLimits& limits, DecodedPicture* area, int* ended);

// Collects the ended or ending child pid, killed first when kill is set; waitpid's status of
// it. The one way a decoder child, or the decoder process, is ended and reaped.
int reapChild(pid_t pid, bool kill);

#endif
