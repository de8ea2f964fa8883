// Checks on a picture file's bytes made before the decoder is allowed to see them.
#ifndef DOVA_PICTURECHECK_H
#define DOVA_PICTURECHECK_H

#include <string>

// False only for a file that starts with the PNG magic and whose chunks, up to IEND, do not
// all lie inside it (a PNG cut short); true for every other file, unreadable ones included,
// so that the decoder keeps the last word on them.
bool pngComplete(const std::string& file);

#endif
