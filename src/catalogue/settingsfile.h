// The user's settings and their file "dova.cfg" in the working folder.
#ifndef DOVA_SETTINGSFILE_H
#define DOVA_SETTINGSFILE_H

#include <string>
#include <vector>

// The user's settings; a plain value, copied member by member. A fresh record has an empty
// path and name list and zero numbers; setConfigDefaults gives the start-up values.
class Config {
public:
    std::string path;                          // folder scanned for pictures
    unsigned int delay = 0;                    // ms a picture stays; 0: never changes by itself
    int orientation = 0;                       // 0 Horizontal, 1 Vertical, 2 Fit best
    int displayOrder = 0;                      // 0 Random, 1 Alphabetical
    int showFilename = 0;                      // 0 No, 1 Yes
    int fadePlugin = 0;                        // index into fadePluginNames
    std::vector<std::string> fadePluginNames;  // from the plug-in registry; never stored in the file
    unsigned int fadeTime = 0;                 // ms one transition lasts
};

// Sets every field but fadePluginNames to its default: "/mnt/sd", 5000 ms, choices 0, 3000 ms.
void setConfigDefaults(Config* config);

// Reads "dova.cfg" from the working folder into *config. No file, or one that is not a regular
// file (a FIFO, a device, a folder, a link loop): *config is untouched. Only the first 64 KB
// are read, whatever the file's size. A line's trailing CR (a file written on a PC) is not part of its value.
// Otherwise the six numbers take the file's values or their defaults when missing; a word
// that is no number reads 0; choices are not range-checked. Numbers beyond 32 bits are
// clamped: choices to the signed range, delay and fade time to [-2^31, 2^32-1], a negative
// one kept as its unsigned bit pattern. The path is taken only when it names an existing entry.
void readConfig(Config* config);

// Writes "dova.cfg" (seven lines: path, delay, orientation, order, caption, transition,
// fade time). The file is replaced whole through a temporary file and a rename, so it is
// always either the old or the new one. A path holding a line feed is written as an empty
// line so the numbers keep their lines. Only a regular file or none is replaced: anything
// else is left as it is, silently, and a read-only file too, with one line on standard error
// (for root as well). A card that is full or mounted read-only gets the same kind of line;
// other failures are silent. A temporary file left by a save cut short is removed.
void saveConfig(Config config);

#endif
