// The camera's orientation tag of a picture file, read without decoding the picture.
#ifndef DOVA_EXIFORIENTATION_H
#define DOVA_EXIFORIENTATION_H

#include <cstddef>

// The value that says the picture is stored upright, and what every untrusted tag counts as.
const int exifUpright = 1;

// The orientation tag (1-8) of the picture in fd: for a JPEG, IFD0's tag 0x0112 in the first
// APP1 segment that starts "Exif\0\0" (before the first scan); for a PNG, in its eXIf chunk
// before the first IDAT. exifUpright when there is none or it cannot be trusted. Reads fd
// with pread only, at most 64 KiB of payload and a bounded number of headers.
int exifOrientation(int fd);

// The orientation tag of a TIFF structure (byte-order mark, 42, IFD0's offset, IFD0) lying in
// data[0 .. size): 1-8 only from a SHORT with count 1 whose IFD lies wholly inside the data,
// after the 8-byte header; exifUpright otherwise. Only IFD0 is read, so no chain can loop.
int tiffOrientation(const unsigned char* data, size_t size);

#endif
