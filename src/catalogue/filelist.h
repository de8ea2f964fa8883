// Recursive scan of a folder tree for picture files; progress and stopping through the caller.
#ifndef DOVA_FILELIST_H
#define DOVA_FILELIST_H

#include <dirent.h>
#include <list>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A new list of the endings the slideshow scans for, for a FileList to own.
std::list<std::string>* pictureExtensions();

// Asked before every entry the scan reads: step(context) true stops the whole scan at once
// (what was found so far stays). The scan draws nothing itself; a screen can, in step.
struct ScanProgress {
    bool (*step)(void* context);
    void* context;
};

class FileList {
public:
    // Every entry that is not a folder is accepted (no extension list).
    FileList();
    // Takes ownership of extensions (endings such as ".jpg", matched case-blind); null accepts all.
    explicit FileList(std::list<std::string>* extensions);
    // As above, then scanDir(folder).
    FileList(std::list<std::string>* extensions, std::string folder);
    ~FileList();
    FileList(const FileList&) = delete;
    FileList& operator=(const FileList&) = delete;

    // Each constructor's first step: no scan stopped, no progress to tell.
    void init();
    // Forgets every path found.
    void resetList();
    // Adds the accepted files below folder, depth first, as folder + "/" + name + ...
    // A folder that cannot be opened is skipped silently; a folder already being scanned
    // higher up the current path (a link loop) is not entered again.
    void scanDir(std::string folder);
    // The same, asking progress before every entry read (null: nobody); false when it
    // stopped the scan.
    bool scanDir(const std::string& folder, const ScanProgress* progress);
    // The paths found, in byte-wise order.
    std::set<std::string> getFiles();
    int getNumberOfFiles();
    // The paths found, without a copy; valid until the next scan or reset.
    const std::set<std::string>& paths() const { return files; }

protected:
    std::list<std::string>* extensions;
    std::set<std::string> files;
    const ScanProgress* progress;  // of the scan under way, or null
    bool stopped;                  // progress asked the scan under way to stop
    // Device and inode of each folder on the path being scanned: the link-loop guard.
    std::vector<std::pair<dev_t, ino_t>> openFolders;

    // One entry of a folder as readdir gave it; d_type may be DT_UNKNOWN.
    struct Entry {
        std::string name;
        unsigned char type;
    };

    void scanFolder(const std::string& folder);
    // Every entry but "." and "..", with the progress test before each readdir.
    std::vector<Entry> readEntries(DIR* dir);
    // One directory entry: typeTrusted when stat on path would succeed, so that readdir's
    // folder / regular-file type may stand in for it.
    void addEntry(const std::string& path, unsigned char type, bool typeTrusted);
    void addFile(const std::string& path);
    bool accepted(const std::string& path) const;
};

#endif
