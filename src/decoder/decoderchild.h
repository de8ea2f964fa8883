// One decoder child: forked with the picture's name (or its descriptor), it opens and checks
// it, decodes under limits and a system-call filter and leaves the shown picture in shared
// memory.
#ifndef DOVA_DECODERCHILD_H
#define DOVA_DECODERCHILD_H

#include "decodechannel.h"

#include <sys/types.h>

// Exit statuses of a decoder child besides 0 (the picture is in the shared area).
const int kChildExitCalled = 120;  // a library called exit() instead of returning
const int kChildFailed = 121;      // no picture the show can take
const int kChildUnchanged = 123;   // the file is as it was when it failed: not decoded again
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
// it. For the decoder process, which never waits on a card; a decoder child may be stuck on
// one past any kill (a card that stops answering), and is ended with the calls below.
int reapChild(pid_t pid, bool kill);
// Collects child pid if it ends within waitMs (0: only if it has), with waitpid's status in
// *status (may be null); true too when it is no child of this process. Never waits longer.
bool collectChild(pid_t pid, int* status, int waitMs);
// Kills child pid and leaves it to reapKilled: nobody waits for a child stuck on the card.
void killChild(pid_t pid);
// Reaps the killed children that have ended, never waiting; true when none is left.
bool reapKilled();

#endif
