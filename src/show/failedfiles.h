// The files that failed to load during one show, so that none is decoded twice in vain.
#ifndef DOVA_FAILEDFILES_H
#define DOVA_FAILEDFILES_H

#include "decodechannel.h"

#include <map>
#include <set>
#include <string>

// Files remembered by name with their stamp (size and modification time) as the decoder
// child found it: a file changed since it failed (copied anew, edited) is no longer taken for
// the one that failed. The show reads no file's status itself: the next child to open the
// file compares (PictureLoader's failedAs).
class FailedFiles {
public:
    // Remembers that file failed as stamp says.
    void remember(const std::string& file, const FileStamp& stamp) { files[file] = stamp; }
    // The stamp file failed with, or null when it has not failed.
    const FileStamp* failedAs(const std::string& file) const
    {
        const auto found = files.find(file);
        return found == files.end() ? nullptr : &found->second;
    }
    // True the first time it is asked for file since the last clear, false after: a decode
    // ended from outside (the out-of-memory killer) is forgiven once, and the file tried again.
    bool forgiveOnce(const std::string& file) { return forgiven.insert(file).second; }
    // Forgets every file, as after a new scan of the folder.
    void clear()
    {
        files.clear();
        forgiven.clear();
    }

private:
    std::map<std::string, FileStamp> files;
    std::set<std::string> forgiven;
};

#endif
