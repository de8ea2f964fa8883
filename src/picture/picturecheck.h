// The one way a picture file is opened: only a regular file, never one whose open can block.
#ifndef DOVA_PICTURECHECK_H
#define DOVA_PICTURECHECK_H

#include <string>

// Opens file for reading when it is a regular file of at least one byte, checked by stat
// before the open (so a FIFO or device is never opened) and by fstat after it, and not on a
// pseudo file system such as proc or sysfs (by fstatfs); the open cannot block. The
// descriptor (close-on-exec), or -1. The caller closes it.
int openRegular(const std::string& file);

#endif
