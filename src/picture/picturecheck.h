// The one way a picture file is opened: only a regular file, never one whose open can block.
#ifndef DOVA_PICTURECHECK_H
#define DOVA_PICTURECHECK_H

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Opens file for reading when it is a regular file of at least one byte, checked by stat
// before the open (so a FIFO or device is never opened) and by fstat after it, and not on a
// pseudo file system such as proc or sysfs; the open cannot block. The descriptor
// (close-on-exec), or -1. The caller closes it.
// The file system is told by the file's device number in the mount table, read once per
// process (and again for a device it does not list, as a file system mounted since);
// nothing is asked of the picture's own file system, whose free space a FAT card would
// count cluster by cluster. Only where the table cannot be read is the file system asked.
int openRegular(const std::string& file);

// Reads the mount table now: for a process about to fork children that check pictures, so
// that they inherit it instead of each reading it again. Later calls do nothing.
void preparePictureCheck();

// Each mount's device in a mount table (the text of /proc/self/mountinfo), with true for the
// pseudo file systems; lines that are not a mount's are passed over.
std::vector<std::pair<dev_t, bool>> mountDevices(const std::string& mountinfo);

#endif
