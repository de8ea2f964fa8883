// Recursive scan of a folder tree for picture files, with a pulsing progress message.
#ifndef DOVA_FILELIST_H
#define DOVA_FILELIST_H

#include "sdlttf.h"

#include <SDL.h>
#include <dirent.h>
#include <list>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// A new list of the endings the slideshow scans for, for a FileList to own.
std::list<std::string>* pictureExtensions();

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

    // Takes the current video surface and makes the progress text renderer ("Vera.ttf", 12).
    void init();
    // Forgets every path found; the next scan draws its progress message at once.
    void resetList();
    // Adds the accepted files below folder, depth first, as folder + "/" + name + ...
    // A folder that cannot be opened is skipped silently; a folder already being scanned
    // higher up the current path (a link loop) is not entered again. SDL's quit request
    // ends the process with exit(0), looked for as often as the progress is drawn.
    void scanDir(std::string folder);
    // The paths found, in byte-wise order.
    std::set<std::string> getFiles();
    int getNumberOfFiles();

protected:
    std::list<std::string>* extensions;
    std::set<std::string> files;
    SDL_Surface* surface;
    Uint32 lastProgressTicks;
    int progressGrey;
    int progressGreyRising;
    SDLTTF* textRenderer;
    // Device and inode of each folder on the path being scanned: the link-loop guard.
    std::vector<std::pair<dev_t, ino_t>> openFolders;

    // One entry of a folder as readdir gave it; d_type may be DT_UNKNOWN.
    struct Entry {
        std::string name;
        unsigned char type;
    };

    // Every entry but "." and "..", with the progress test before each readdir.
    std::vector<Entry> readEntries(DIR* dir);
    void drawProgress();
    // One directory entry: typeTrusted when stat on path would succeed, so that readdir's
    // folder / regular-file type may stand in for it.
    void addEntry(const std::string& path, unsigned char type, bool typeTrusted);
    void addFile(const std::string& path);
    bool accepted(const std::string& path) const;
};

#endif
