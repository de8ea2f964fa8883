// The size a picture file declares in its header, read without decoding it.
#ifndef DOVA_PICTURESIZE_H
#define DOVA_PICTURESIZE_H

#include <string>

struct DeclaredSize {
    long long width;   // 0 x 0: a format not told here, or a header that says nothing
    long long height;
};

// Width and height from the header of the open picture fd, told by the same magic numbers
// the decoder uses (TGA, which has none, by name's extension). Reads at most a few KB plus
// the JPEG segment headers; a short or garbled header gives 0 x 0.
DeclaredSize declaredSize(int fd, const std::string& name);

// True when name ends in ".tga", in any case: the decoder tries its TGA reader first for
// such a name, whatever the content.
bool hasTgaName(const std::string& name);

#endif
