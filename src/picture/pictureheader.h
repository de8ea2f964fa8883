// What a picture file's header tells, read without decoding it: one walk over a JPEG's
// segments, one over a PNG's chunks, and the fixed headers of the other formats scanned for.
#ifndef DOVA_PICTUREHEADER_H
#define DOVA_PICTUREHEADER_H

#include <cstddef>
#include <string>

// The value that says the picture is stored upright, and what every untrusted tag counts as.
const int exifUpright = 1;

struct DeclaredSize {
    long long width;   // 0 x 0: a format not told here, or a header that says nothing
    long long height;
};

struct PictureHeader {
    // Width and height, told by the same magic numbers the decoder uses (TGA, which has
    // none, by the name's extension); a short or garbled header gives 0 x 0.
    DeclaredSize size;
    // The camera's orientation tag (1-8): for a JPEG, IFD0's tag 0x0112 in the first APP1
    // segment that starts "Exif\0\0" (before the first scan); for a PNG, in its eXIf chunk
    // before the first IDAT. exifUpright when there is none or it cannot be trusted.
    int orientation;
    // False only for a file that starts with the PNG magic and whose chunks, up to IEND or
    // to the end of its run of IDAT chunks, do not all lie inside it (a PNG cut short:
    // SDL_image's reader ignores short reads and libpng can loop on the stale bytes for
    // ever); what follows the pixel data, which no decoder reads, does not count. True for
    // every other file, unreadable ones included, so that the decoder keeps the last word.
    bool complete;
};

// The header of the open picture fd (name tells only a TGA). Reads fd with pread only: a few
// KB, the segment or chunk headers, and at most 64 KiB of Exif payload.
PictureHeader readPictureHeader(int fd, const std::string& name);

// Single fields of readPictureHeader, for the callers that want only one.
DeclaredSize declaredSize(int fd, const std::string& name);
int exifOrientation(int fd);
bool pngComplete(int fd);

// The orientation tag of a TIFF structure (byte-order mark, 42, IFD0's offset, IFD0) lying in
// data[0 .. size): 1-8 only from a SHORT with count 1 whose IFD lies wholly inside the data,
// after the 8-byte header; exifUpright otherwise. Only IFD0 is read, so no chain can loop.
int tiffOrientation(const unsigned char* data, size_t size);

// True when name ends in ".tga", in any case: the decoder tries its TGA reader first for
// such a name, whatever the content.
bool hasTgaName(const std::string& name);

#endif
