// Recursive scan of a folder tree for picture files into a compact list; progress and
// stopping through the caller.
#ifndef DOVA_FILELIST_H
#define DOVA_FILELIST_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <dirent.h>
#include <list>
#include <memory>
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

// A compact ordered set of paths: one block of text holding each folder's path once and the
// names found in it, and one 8-byte record per path, kept in byte-wise order of whole paths.
class PathStore {
public:
    PathStore() = default;
    PathStore(const PathStore&) = delete;
    PathStore& operator=(const PathStore&) = delete;

    // Adds path (folder, "/", name, split at its last "/"; a path without one is a name alone);
    // it takes its place in the order at the next settle(). A run of paths in one folder
    // stores the folder once. False, and nothing added, for a path that holds a NUL or whose
    // folder or name is longer than kMaxPart bytes: no file system gives one.
    bool add(const std::string& path);
    // Puts every path in byte-wise order of the whole strings (as std::set<std::string> keeps
    // them), each path once.
    void settle();
    // Forgets every path and gives the memory back.
    void clear();
    // Paths held; after settle(), distinct ones.
    size_t size() const { return stored.size(); }
    // The i-th path, in order once settled, into *out; empty when i is out of range.
    void pathInto(size_t i, std::string* out) const;
    // Bytes of memory the store holds, to a few percent.
    size_t bytes() const;

    // Where the store stands; rollBack(mark) takes back what was added after it, as long as
    // no settle() came between.
    struct Mark {
        size_t paths;
        size_t folders;
        uint32_t textEnd;
    };
    Mark mark() const { return Mark{stored.size(), folders.size(), textEnd}; }
    void rollBack(const Mark& mark);

    // Longest folder or name held; far above PATH_MAX.
    static constexpr size_t kMaxPart = 16383;

private:
    // A path: its folder (an index into folders, or kNoFolder) and its name, as offsets of
    // NUL-ended texts in the text block.
    struct Stored {
        uint32_t folder;
        uint32_t name;
    };
    static constexpr uint32_t kNoFolder = 0xFFFFFFFFu;
    static constexpr unsigned kChunkBits = 14;
    static constexpr size_t kChunk = size_t(1) << kChunkBits;

    const char* text(uint32_t offset) const
    {
        return chunks[offset >> kChunkBits].get() + (offset & (kChunk - 1));
    }
    const char* folderText(uint32_t folder) const { return folder == kNoFolder ? nullptr : text(folders[folder]); }
    // Copies length bytes and a NUL into the block, never across a chunk's end; the offset.
    uint32_t store(const char* bytes, size_t length);
    // The folder index for the folder text, the last folder again when it is the same.
    uint32_t folderFor(const char* bytes, size_t length);
    // <0, 0, >0 as the whole paths a and b compare byte-wise.
    int compare(const Stored& a, const Stored& b) const;
    // The text block again with only the texts that settled paths still use.
    void compact();

    std::deque<Stored> stored;  // chunked: growing never copies it whole
    std::vector<std::unique_ptr<char[]>> chunks;
    uint32_t textEnd = 0;
    std::vector<uint32_t> folders;  // offset of each folder's text
    size_t sortedPaths = 0;         // the first ones, in order and distinct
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
    // higher up the current path (a link loop) is not entered again. Once the list holds
    // kCatalogueBytes, the scan adds no more and reads no further (one line on standard
    // error tells it): the show plays what was found.
    void scanDir(std::string folder);
    // The same, asking progress before every entry read (null: nobody); false when progress
    // stopped the scan (a folder whose reading it cut short adds nothing). A full list is no stop.
    bool scanDir(const std::string& folder, const ScanProgress* progress);
    // The paths found, in byte-wise order: a copy of them all, for tests and small lists.
    std::set<std::string> getFiles();
    int getNumberOfFiles();
    // The i-th path in byte-wise order, 0 <= i < getNumberOfFiles(); "" outside. The list is
    // in order after every scan, reset and getNumberOfFiles().
    std::string path(int i) const;
    // The same into *out, reusing its room.
    void pathInto(int i, std::string* out) const;
    // True when the last scan stopped adding at the bound.
    bool isFull() const { return full; }

    // The list's bound. 6 MB hold about 270,000 pictures named as cameras name them
    // (IMG_1234.JPG), 190,000 of a phone's longer names; the whole show then peaks near 12 MB,
    // which leaves a 32 MB handheld room for its kernel and the decoding, and a card of a
    // million pictures ends its scan cleanly.
    static constexpr size_t kCatalogueBytes = 6 * 1024 * 1024;

protected:
    std::list<std::string>* extensions;
    PathStore files;
    const ScanProgress* progress;  // of the scan under way, or null
    bool stopped;                  // progress asked the scan under way to stop
    bool full = false;             // the scan under way reached byteBound
    size_t byteBound = kCatalogueBytes;
    size_t pendingBytes = 0;  // names of folders still to enter, held along the current path
    // Device and inode of each folder on the path being scanned: the link-loop guard.
    std::vector<std::pair<dev_t, ino_t>> openFolders;

    enum class Kind { None, Folder, File };

    void scanFolder(const std::string& folder);
    // Reads the folder's entries, the progress test before each readdir: its files go to the
    // list at once, its folders' names (NUL-ended) to *subfolders, entered after it is closed.
    void readFolder(DIR* dir, const std::string& folder, bool searchable, std::string* subfolders);
    // What path is: typeTrusted when stat on path would succeed, so that readdir's folder or
    // regular-file type may stand in for stat; None when stat fails.
    static Kind kindOf(const std::string& path, unsigned char type, bool typeTrusted);
    // One directory entry: a folder is scanned, a file added when accepted.
    void addEntry(const std::string& path, unsigned char type, bool typeTrusted);
    void addFile(const std::string& path);
    bool accepted(const std::string& path) const;
};

#endif
