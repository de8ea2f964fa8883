// What crosses the process boundary of a decode: the job and its limits one way, the shown
// picture back through a shared result area, with both halves of its copy.
#ifndef DOVA_DECODECHANNEL_H
#define DOVA_DECODECHANNEL_H

#include "screensize.h"

#include <SDL.h>
#include <string>

// What one child decodes: the open picture file and the pixel format to make the shown
// picture in.
struct DecodeJob {
    int picture;
    const std::string& name;
    int orientation;
    const SDL_PixelFormat* format;
};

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

// Statuses of a decode besides waitpid's.
const int kDecodeKilled = -1;      // abandoned, or past its time
const int kDecodeNotStarted = -2;  // no child could be started, or the decoder process is gone

// The shown picture's pixels in the job's format, rows of `width` pixels packed. Lives in
// memory shared before the fork; the show trusts none of it until the child has exited
// cleanly and the size has been checked.
struct DecodedPicture {
    Uint32 ready;  // decodedReady once the child has written the whole picture
    Uint32 width;
    Uint32 height;
    Uint16 pixels[kScreenWidth * kScreenHeight];
};

const Uint32 decodedReady = 0x646F7661u;

// A result area shared with every child forked after it; null when none can be mapped.
DecodedPicture* mapResultArea();
void unmapResultArea(DecodedPicture* area);

// The child's half: copies shown (16 bits, at most kScreenWidth x kScreenHeight) into area
// and marks it ready; false, leaving it unmarked, for any other picture.
bool publishPicture(SDL_Surface* shown, DecodedPicture* area);

// The show's half: the picture in area, copied into a new surface in format (16 bits); null
// when the mark or the size is wrong (0, or more than kScreenWidth x kScreenHeight).
SDL_Surface* takePicture(const DecodedPicture& area, const SDL_PixelFormat* format);

// A pixel format as plain numbers, for a process that has no screen to ask.
struct PixelLayout {
    Uint32 bitsPerPixel;
    Uint32 masks[4];  // red, green, blue, alpha
};

PixelLayout layoutOf(const SDL_PixelFormat* format);

#endif
