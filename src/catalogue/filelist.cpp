// Recursive picture scan into a compact path set: depth first, links followed, loops cut,
// progress asked before each entry, adding stopped at the list's bound.
#include "filelist.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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


// The bytes of folder + "/" + name (or name alone without a folder), one at a time as
// unsigned values; 0 past the end, which no byte of a path is.
class Joined {
public:
    Joined(const char* folder, const char* name) : at(folder ? folder : name), name(folder ? name : nullptr) {}
    int next()
    {
        if (*at == '\0' && name) {
            at = name;
            name = nullptr;
            return '/';
        }
        return *at == '\0' ? 0 : static_cast<unsigned char>(*at++);
    }

private:
    const char* at;
    const char* name;  // still to come after the folder's slash; null once under way
};

}  // namespace

// ---- the path set ----

uint32_t PathStore::store(const char* bytes, size_t length)
{
    if ((textEnd & (kChunk - 1)) + length + 1 > kChunk)
        textEnd = static_cast<uint32_t>(((textEnd >> kChunkBits) + 1) << kChunkBits);
    while (chunks.size() <= (textEnd >> kChunkBits))
        chunks.emplace_back(new char[kChunk]);
    const uint32_t offset = textEnd;
    char* to = chunks[offset >> kChunkBits].get() + (offset & (kChunk - 1));
    memcpy(to, bytes, length);
    to[length] = '\0';
    textEnd = static_cast<uint32_t>(offset + length + 1);
    return offset;
}

uint32_t PathStore::folderFor(const char* bytes, size_t length)
{
    if (!folders.empty()) {
        const char* last = text(folders.back());
        // strncmp: the last folder may be shorter, at its chunk's very end.
        if (strncmp(last, bytes, length) == 0 && last[length] == '\0')
            return static_cast<uint32_t>(folders.size() - 1);
    }
    folders.push_back(store(bytes, length));
    return static_cast<uint32_t>(folders.size() - 1);
}

bool PathStore::add(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    // Offsets are 32 bits: the block stops two chunks short of 4 GB.
    const bool fits = path.find('\0') == std::string::npos && path.size() - nameAt <= kMaxPart
                      && (slash == std::string::npos || slash <= kMaxPart)
                      && chunks.size() + 2 < (size_t(1) << (32 - kChunkBits));
    if (!fits)
        return false;
    const uint32_t folder = slash == std::string::npos ? kNoFolder : folderFor(path.data(), slash);
    const uint32_t name = store(path.data() + nameAt, path.size() - nameAt);
    stored.push_back(Stored{folder, name});
    return true;
}

int PathStore::compare(const Stored& a, const Stored& b) const
{
    // strcmp compares as unsigned char, as std::string does.
    if (a.folder == b.folder)
        return strcmp(text(a.name), text(b.name));
    Joined x(folderText(a.folder), text(a.name));
    Joined y(folderText(b.folder), text(b.name));
    for (;;) {
        const int cx = x.next();
        const int cy = y.next();
        if (cx != cy || cx == 0)
            return cx - cy;
    }
}

void PathStore::settle()
{
    if (sortedPaths == stored.size())
        return;
    std::sort(stored.begin(), stored.end(),
              [this](const Stored& a, const Stored& b) { return compare(a, b) < 0; });
    const auto end = std::unique(stored.begin(), stored.end(),
                                 [this](const Stored& a, const Stored& b) { return compare(a, b) == 0; });
    if (end != stored.end()) {
        stored.erase(end, stored.end());
        compact();  // a path found again would otherwise keep its text twice
    }
    sortedPaths = stored.size();
}

void PathStore::compact()
{
    std::vector<std::unique_ptr<char[]>> old;
    old.swap(chunks);
    std::vector<uint32_t> oldFolders;
    oldFolders.swap(folders);
    textEnd = 0;
    std::vector<uint32_t> moved(oldFolders.size(), kNoFolder);
    auto oldText = [&old](uint32_t offset) { return old[offset >> kChunkBits].get() + (offset & (kChunk - 1)); };
    for (Stored& s : stored) {
        if (s.folder != kNoFolder && moved[s.folder] == kNoFolder) {
            const char* folder = oldText(oldFolders[s.folder]);
            folders.push_back(store(folder, strlen(folder)));
            moved[s.folder] = static_cast<uint32_t>(folders.size() - 1);
        }
        if (s.folder != kNoFolder)
            s.folder = moved[s.folder];
        const char* name = oldText(s.name);
        s.name = store(name, strlen(name));
    }
}

void PathStore::clear()
{
    std::deque<Stored>().swap(stored);
    std::vector<std::unique_ptr<char[]>>().swap(chunks);
    std::vector<uint32_t>().swap(folders);
    textEnd = 0;
    sortedPaths = 0;
}

void PathStore::pathInto(size_t i, std::string* out) const
{
    out->clear();
    if (i >= stored.size())
        return;
    const Stored& s = stored[i];
    if (s.folder != kNoFolder) {
        out->append(folderText(s.folder));
        out->push_back('/');
    }
    out->append(text(s.name));
}

size_t PathStore::bytes() const
{
    return chunks.size() * kChunk + chunks.capacity() * sizeof(chunks[0]) + stored.size() * sizeof(Stored)
           + folders.capacity() * sizeof(uint32_t);
}

void PathStore::rollBack(const Mark& mark)
{
    stored.resize(mark.paths);
    sortedPaths = std::min(sortedPaths, mark.paths);
    folders.resize(mark.folders);
    textEnd = mark.textEnd;
    chunks.resize((textEnd + kChunk - 1) >> kChunkBits);
    chunks.shrink_to_fit();
    folders.shrink_to_fit();
    stored.shrink_to_fit();
}

// ---- the scan ----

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
    full = false;
}

void FileList::scanDir(std::string folder)
{
    scanDir(folder, nullptr);
}

bool FileList::scanDir(const std::string& folder, const ScanProgress* told)
{
    progress = told;
    stopped = false;
    full = false;
    scanFolder(folder);
    progress = nullptr;
    files.settle();
    if (full)
        fprintf(stderr, "dova: more pictures than fit in memory: showing the first %zu found\n", files.size());
    return !stopped;
}

void FileList::scanFolder(const std::string& folder)
{
    DIR* dir = opendir(folder.c_str());
    struct stat self;
    bool enter = dir && fstat(dirfd(dir), &self) == 0;
    for (size_t i = 0; enter && i < openFolders.size(); ++i)
        enter = openFolders[i] != std::make_pair(self.st_dev, self.st_ino);
    // readdir's entry type spares a stat per entry, but a folder we may list and not
    // search would make every stat fail: there only stat may decide.
    const bool searchable = enter && faccessat(dirfd(dir), ".", X_OK, AT_EACCESS) == 0;
    const PathStore::Mark before = files.mark();
    std::string subfolders;
    if (enter)
        readFolder(dir, folder, searchable, &subfolders);
    // Closed before descending: a deep tree must not hold one descriptor per level.
    if (dir)
        closedir(dir);
    if (stopped)
        files.rollBack(before);
    if (!enter || stopped || full)
        return;
    openFolders.emplace_back(self.st_dev, self.st_ino);
    pendingBytes += subfolders.size();
    for (size_t at = 0; at < subfolders.size() && !stopped && !full; at = subfolders.find('\0', at) + 1)
        scanFolder(folder + "/" + (subfolders.c_str() + at));
    pendingBytes -= subfolders.size();
    openFolders.pop_back();
}

void FileList::readFolder(DIR* dir, const std::string& folder, bool searchable, std::string* subfolders)
{
    std::string path = folder + "/";
    while (!stopped && !full) {
        stopped = progress && progress->step(progress->context);
        if (stopped)
            break;
        const dirent* entry = readdir(dir);
        if (!entry)
            break;
        if (isDotOrDotDot(entry->d_name))
            continue;
        path.resize(folder.size() + 1);
        path += entry->d_name;
        const Kind kind = kindOf(path, entry->d_type, searchable && path.size() < PATH_MAX);
        if (kind == Kind::Folder)
            subfolders->append(entry->d_name, strlen(entry->d_name) + 1);
        else if (kind == Kind::File)
            addFile(path);
        full = files.bytes() + pendingBytes + subfolders->size() >= byteBound;
    }
}

std::set<std::string> FileList::getFiles()
{
    files.settle();
    std::set<std::string> copy;
    std::string one;
    for (size_t i = 0; i < files.size(); ++i) {
        files.pathInto(i, &one);
        copy.insert(copy.end(), one);
    }
    return copy;
}

int FileList::getNumberOfFiles()
{
    files.settle();
    return static_cast<int>(files.size());
}

std::string FileList::path(int i) const
{
    std::string one;
    pathInto(i, &one);
    return one;
}

void FileList::pathInto(int i, std::string* out) const
{
    if (i >= 0)
        files.pathInto(static_cast<size_t>(i), out);
    else
        out->clear();
}

FileList::Kind FileList::kindOf(const std::string& path, unsigned char type, bool typeTrusted)
{
    // Links and unknown types go through stat, which follows links.
    if (typeTrusted && type != DT_LNK && type != DT_UNKNOWN)
        return type == DT_DIR ? Kind::Folder : Kind::File;
    struct stat status;
    if (stat(path.c_str(), &status) != 0)
        return Kind::None;
    return S_ISDIR(status.st_mode) ? Kind::Folder : Kind::File;
}

void FileList::addEntry(const std::string& path, unsigned char type, bool typeTrusted)
{
    const Kind kind = kindOf(path, type, typeTrusted);
    if (kind == Kind::Folder)
        scanFolder(path);
    else if (kind == Kind::File)
        addFile(path);
}

void FileList::addFile(const std::string& path)
{
    if (accepted(path))
        files.add(path);
}

bool FileList::accepted(const std::string& path) const
{
    bool match = extensions == nullptr;
    if (!match)
        for (const std::string& ending : *extensions)
            match = match || endsWithNoCase(path, ending);
    return match;
}
