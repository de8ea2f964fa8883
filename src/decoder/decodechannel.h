// What crosses the process boundary of a decode: the job and its limits one way, the shown
// picture back through a shared result area, with both halves of its copy.
#ifndef DOVA_DECODECHANNEL_H
#define DOVA_DECODECHANNEL_H

#include "screensize.h"

#include <SDL.h>
#include <string>

// What one child decodes: the picture file, opened by the child from its name (picture -1)
// so that a card that stops answering stalls the child alone, or already open; and the pixel
// format to make the shown picture in.
struct DecodeJob {
    int picture;
    const std::string& name;
    int orientation;
    const SDL_PixelFormat* format;
};

// Limits one decode runs under. A child that opens its picture itself sizes them anew from
// what the file declares (decodeLimits with roomBytes) once it has read the header.
struct DecodeLimits {
    unsigned long long addressBytes;  // on top of what the child inherits at the fork
    unsigned cpuSeconds;
    unsigned wallMs;  // enforced by the parent; the child also has an alarm a little later
    unsigned long long roomBytes;  // what the show can still get (memoryRoomNow)
};

// The longest wall-clock limit decodeLimits gives, whatever the file declares.
extern const unsigned kMaxWallMs;

// Limits for a picture that declares width x height (0 x 0: unknown) in a file of fileBytes,
// when the show can get at most roomBytes more memory (see memoryRoomNow; unboundedRoom when
// nothing tells). The time follows the smaller of the pixels and the bytes, so that a small
// file's header cannot buy more than the floor and a little.
DecodeLimits decodeLimits(long long width, long long height, unsigned long long fileBytes,
                          unsigned long long roomBytes);

// Statuses of a decode besides waitpid's.
const int kDecodeKilled = -1;      // abandoned, or past its time
const int kDecodeNotStarted = -2;  // no child could be started, or the decoder process is gone

// What a file was when it was opened: a file copied anew or edited is another file.
struct FileStamp {
    long long size;
    long long modifiedNs;
    bool operator==(const FileStamp& other) const { return size == other.size && modifiedNs == other.modifiedNs; }
};

// The stamp of an open file, or of the file named; false when its status cannot be read.
bool stampOf(int fd, FileStamp* stamp);
bool stampOf(const std::string& file, FileStamp* stamp);

// What the show and a child that opens its own picture tell each other beside the picture.
// The show sets it before each job; a child's word is a hint, bounded where it is used.
struct DecodeNotes {
    Uint32 skipIfSame;  // in: non-zero when a child finding the file as failedAs is to stop
    FileStamp failedAs;
    Uint32 stamped;  // out: non-zero once the child has opened the file and read its stamp
    FileStamp stamp;
    Uint32 wallMs;  // out: the wall-clock limit the child sized from the header; 0 until then
};

// The shown picture's pixels in the job's format, rows of `width` pixels packed. Lives in
// memory shared before the fork; the show trusts none of it until the child has exited
// cleanly and the size has been checked.
struct DecodedPicture {
    DecodeNotes notes;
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
