// The files that failed to load during one show, so that none is decoded twice in vain.
#ifndef DOVA_FAILEDFILES_H
#define DOVA_FAILEDFILES_H

#include <map>
#include <set>
#include <string>

// Files remembered by name, size and modification time: a file changed since it failed
// (copied anew, edited) is no longer taken for the one that failed.
class FailedFiles {
public:
    // Remembers file as it is now; a file whose status cannot be read is not remembered.
    void remember(const std::string& file);
    // True when file failed before and its size and modification time are still the same.
    bool contains(const std::string& file) const;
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
    struct Stamp {
        long long size;
        long long modifiedNs;
        bool operator==(const Stamp& other) const { return size == other.size && modifiedNs == other.modifiedNs; }
    };
    static bool stampOf(const std::string& file, Stamp* stamp);

    std::map<std::string, Stamp> files;
    std::set<std::string> forgiven;
};

#endif
