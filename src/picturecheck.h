// Checks on a picture file made before the decoder is allowed to see it.
#ifndef DOVA_PICTURECHECK_H
#define DOVA_PICTURECHECK_H

#include <string>

// Opens file for reading when it is a regular file of at least one byte, checked by stat
// before the open (so a FIFO or device is never opened) and by fstat after it, and not on a
// pseudo file system such as proc or sysfs (by fstatfs); the open cannot block. The
// descriptor (close-on-exec), or -1. The caller closes it.
int openRegular(const std::string& file);

// False only for a file that starts with the PNG magic and whose chunks, up to IEND, do not
// all lie inside it (a PNG cut short); true for every other file, unreadable ones included,
// so that the decoder keeps the last word on them. Reads fd with pread only.
bool pngComplete(int fd);

#endif
