// Recursive picture scan: depth first, links followed, loops cut, progress asked before each entry.
#include "filelist.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The default locale's tolower: only A to Z change, whatever bytes the name holds.
inline unsigned char asciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool endsWithNoCase(const std::string& text, const std::string& ending)
{
    if (ending.size() > text.size())
        return false;
    const size_t offset = text.size() - ending.size();
    size_t i = 0;
    while (i < ending.size()
           && asciiLower(static_cast<unsigned char>(text[offset + i]))
                  == asciiLower(static_cast<unsigned char>(ending[i])))
        ++i;
    return i == ending.size();
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

}  // namespace

std::list<std::string>* pictureExtensions()
{
    return new std::list<std::string>{".jpg", ".pjpg", ".jpeg", ".pjpeg", ".gif", ".png",
                                      ".bmp", ".xpm", ".tga", ".pcx", ".ppm"};
}

FileList::FileList() : extensions(nullptr), progress(nullptr), stopped(false)
{
    init();
}

FileList::FileList(std::list<std::string>* extensions)
    : extensions(extensions), progress(nullptr), stopped(false)
{
    init();
}

FileList::FileList(std::list<std::string>* extensions, std::string folder)
    : FileList(extensions)
{
    scanDir(folder);
}

FileList::~FileList()
{
    delete extensions;
}

void FileList::init()
{
    progress = nullptr;
    stopped = false;
}

void FileList::resetList()
{
    files.clear();
}

void FileList::scanDir(std::string folder)
{
    scanDir(folder, nullptr);
}

bool FileList::scanDir(const std::string& folder, const ScanProgress* told)
{
    progress = told;
    stopped = false;
    scanFolder(folder);
    progress = nullptr;
    return !stopped;
}

void FileList::scanFolder(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    struct stat self;
    bool enter = dir && fstat(dirfd(dir), &self) == 0;
    for (size_t i = 0; enter && i < openFolders.size(); ++i)
        enter = openFolders[i] != std::make_pair(self.st_dev, self.st_ino);
    std::vector<Entry> entries;
    // readdir's entry type spares a stat per entry, but a folder we may list and not
    // search would make every stat fail: there only stat may decide.
    const bool searchable = enter && faccessat(dirfd(dir), ".", X_OK, AT_EACCESS) == 0;
    if (enter)
        entries = readEntries(dir);
    // Closed before descending: a deep tree must not hold one descriptor per level.
    if (dir)
        closedir(dir);
    if (enter) {
        openFolders.emplace_back(self.st_dev, self.st_ino);
        for (const Entry& entry : entries) {
            if (stopped)
                break;
            const std::string path = folder + "/" + entry.name;
            addEntry(path, entry.type, searchable && path.size() < PATH_MAX);
        }
        openFolders.pop_back();
    }
}

std::vector<FileList::Entry> FileList::readEntries(DIR* dir)
{
    std::vector<Entry> entries;
    while (!stopped) {
        stopped = progress && progress->step(progress->context);
        if (stopped)
            break;
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        if (!isDotOrDotDot(entry->d_name))
            entries.push_back({entry->d_name, entry->d_type});
    }
    return entries;
}

std::set<std::string> FileList::getFiles()
{
    return files;
}

int FileList::getNumberOfFiles()
{
    return static_cast<int>(files.size());
}

// typeTrusted: stat would succeed on path, so a folder or regular-file type from readdir
// already is its answer; links and unknown types still go through stat (which follows links).
void FileList::addEntry(const std::string& path, unsigned char type, bool typeTrusted)
{
    bool known = typeTrusted && type != DT_LNK && type != DT_UNKNOWN;
    bool folder = type == DT_DIR;
    if (!known) {
        struct stat status;
        known = stat(path.c_str(), &status) == 0;
        folder = known && S_ISDIR(status.st_mode);
    }
    if (known && folder)
        scanFolder(path);
    else if (known)
        addFile(path);
}

void FileList::addFile(const std::string& path)
{
    if (accepted(path))
        files.insert(path);
}

bool FileList::accepted(const std::string& path) const
{
    bool match = extensions == nullptr;
    if (!match)
        for (const std::string& ending : *extensions)
            match = match || endsWithNoCase(path, ending);
    return match;
}
