// A picture file decoded whole by SDL_image, read through a descriptor the caller opened.
#ifndef DOVA_WHOLEPICTURE_H
#define DOVA_WHOLEPICTURE_H

#include <SDL.h>
#include <string>

// An SDL stream over the open file fd from its start, through a duplicate of fd (so they
// share the offset); closing the stream leaves fd open. Null when none can be made.
SDL_RWops* pictureStream(int fd);

// The picture in the open regular file fd, decoded by SDL_image as IMG_Load(name) would
// (name's extension decides only for TGA, which has no magic), read from the file's start;
// prints nothing. Null when it does not decode. Moves fd's offset; fd stays the caller's.
SDL_Surface* decodePicture(int fd, const std::string& name);

#endif
