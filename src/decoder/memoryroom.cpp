// Memory room from /proc/meminfo and the memory cgroup files, parsed as plain texts.
#include "memoryroom.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

// v1 writes a page-rounded 2^63 for "no limit"; anything past 2^60 bytes bounds nothing.
const unsigned long long kNoLimitAbove = 1ull << 60;

bool space(char c)
{
    return isspace(static_cast<unsigned char>(c)) != 0;
}

// The number at the text's first non-space; failed when there is none or it does not fit.
// Read by hand, not through a string stream, which costs a locale's set-up at every change.
unsigned long long numberAt(const char* text, bool* failed)
{
    while (space(*text))
        ++text;
    errno = 0;
    const unsigned long long value = isdigit(static_cast<unsigned char>(*text)) ? strtoull(text, nullptr, 10) : 0;
    *failed = !isdigit(static_cast<unsigned char>(*text)) || errno == ERANGE;
    return value;
}

// The text's first number, or unboundedRoom when it starts with none ("max" in v2).
unsigned long long number(const std::string& text)
{
    bool failed = false;
    const unsigned long long value = numberAt(text.c_str(), &failed);
    return failed ? unboundedRoom : value;
}

// The value on the line "key value..." of a key-value text (the line's first word the key, or
// the key and a colon); 0 when absent.
unsigned long long valueOf(const std::string& text, const std::string& key)
{
    const char* at = text.c_str();
    while (*at) {
        while (space(*at))
            ++at;
        const char* word = at;
        while (*at && !space(*at))
            ++at;
        const size_t length = static_cast<size_t>(at - word);
        if ((length == key.size() || (length == key.size() + 1 && word[key.size()] == ':'))
            && key.compare(0, key.size(), word, key.size()) == 0) {
            bool failed = false;
            const unsigned long long value = numberAt(at, &failed);
            return failed ? 0 : value;
        }
        while (*at && *at != '\n')
            ++at;
    }
    return 0;
}

// Page cache no process maps: v1 names the hierarchy's sums "total_...", v2 has only its own.
unsigned long long unmappedCache(const std::string& stat)
{
    const bool v1 = stat.find("total_inactive_file") != std::string::npos;
    const std::string prefix = v1 ? "total_" : "";
    const unsigned long long cache = valueOf(stat, prefix + "inactive_file") + valueOf(stat, prefix + "active_file");
    const unsigned long long mapped = valueOf(stat, prefix + (v1 ? "mapped_file" : "file_mapped"));
    return cache > mapped ? cache - mapped : 0;
}

unsigned long long levelRoom(const CgroupTexts& level)
{
    const unsigned long long limit = number(level.limit);
    const unsigned long long usage = number(level.usage);
    if (limit >= kNoLimitAbove || usage == unboundedRoom)
        return unboundedRoom;
    const unsigned long long cache = std::min(unmappedCache(level.stat), usage);
    const unsigned long long used = usage - cache;
    return limit > used ? limit - used : 0;
}

std::vector<std::string> fields(const std::string& line, char separator)
{
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        out.push_back(field);
    return out;
}

// The folder of cgroup path in the hierarchy mounted at mountPoint with root mountRoot;
// "" when the path lies outside what is mounted there.
std::string folderOf(const std::string& path, const std::string& mountRoot, const std::string& mountPoint)
{
    if (mountRoot == "/")
        return mountPoint + (path == "/" ? "" : path);
    if (path.compare(0, mountRoot.size(), mountRoot) == 0
        && (path.size() == mountRoot.size() || path[mountRoot.size()] == '/'))
        return mountPoint + path.substr(mountRoot.size());
    return "";
}

void addWithAncestors(const std::string& folder, const std::string& mountPoint, bool v2,
                      std::vector<CgroupFolder>* out)
{
    std::string at = folder;
    while (!at.empty() && at.size() >= mountPoint.size()) {
        out->push_back(CgroupFolder{at, v2});
        if (at.size() == mountPoint.size())
            break;
        at.erase(at.rfind('/'));
    }
}

std::string readText(const std::string& path)
{
    std::string text;
    if (FILE* in = fopen(path.c_str(), "re")) {
        char buffer[4096];
        for (size_t n; text.size() < (1u << 20) && (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
            text.append(buffer, n);
        fclose(in);
    }
    return text;
}

}  // namespace

std::vector<CgroupFolder> memoryCgroupFolders(const std::string& procCgroup, const std::string& mountinfo)
{
    std::string v1Path, v2Path;
    std::istringstream groups(procCgroup);
    for (std::string line; std::getline(groups, line);) {
        const size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (line.compare(0, first, "0") == 0 && controllers.empty())
            v2Path = path;
        for (const std::string& c : fields(controllers, ','))
            if (c == "memory")
                v1Path = path;
    }
    std::vector<CgroupFolder> folders;
    std::istringstream mounts(mountinfo);
    for (std::string line; std::getline(mounts, line);) {
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos)
            continue;
        std::istringstream before(line.substr(0, dash)), after(line.substr(dash + 3));
        std::string id, parent, device, root, point, type, source, options;
        before >> id >> parent >> device >> root >> point;
        after >> type >> source >> options;
        const std::vector<std::string> opts = fields(options, ',');
        const bool v1Memory = type == "cgroup" && std::find(opts.begin(), opts.end(), "memory") != opts.end();
        const std::string& path = v1Memory ? v1Path : v2Path;
        if ((v1Memory || type == "cgroup2") && !path.empty())
            addWithAncestors(folderOf(path, root, point), point, !v1Memory, &folders);
    }
    return folders;
}

unsigned long long memoryRoom(const std::string& meminfo, const std::vector<CgroupTexts>& levels)
{
    unsigned long long room = unboundedRoom;
    if (meminfo.find("MemAvailable:") != std::string::npos)
        room = valueOf(meminfo, "MemAvailable") * 1024;
    for (const CgroupTexts& level : levels)
        room = std::min(room, levelRoom(level));
    return room;
}

unsigned long long memoryRoomNow()
{
    // The groups a show starts in are its groups for good; finding them (the mount table, whole)
    // took most of a change's time before its decode.
    static const std::vector<CgroupFolder> folders =
        memoryCgroupFolders(readText("/proc/self/cgroup"), readText("/proc/self/mountinfo"));
    std::vector<CgroupTexts> levels;
    for (const CgroupFolder& f : folders) {
        CgroupTexts level{readText(f.path + (f.v2 ? "/memory.max" : "/memory.limit_in_bytes")), "", ""};
        // A level without a limit bounds nothing, whatever it uses: its other files go unread.
        if (number(level.limit) < kNoLimitAbove) {
            level.usage = readText(f.path + (f.v2 ? "/memory.current" : "/memory.usage_in_bytes"));
            level.stat = readText(f.path + "/memory.stat");
        }
        levels.push_back(level);
    }
    return memoryRoom(readText("/proc/meminfo"), levels);
}
