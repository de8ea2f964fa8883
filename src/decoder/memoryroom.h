// How much memory the show can still get: the machine's available memory and its memory cgroups'.
#ifndef DOVA_MEMORYROOM_H
#define DOVA_MEMORYROOM_H

#include <string>
#include <vector>

// Nothing tells a bound.
const unsigned long long unboundedRoom = ~0ull;

// One memory cgroup folder: cgroup v2 (memory.max, memory.current) or v1
// (memory.limit_in_bytes, memory.usage_in_bytes), both with memory.stat.
struct CgroupFolder {
    std::string path;
    bool v2;
};

// The texts of one cgroup level's files ("" where a file could not be read).
struct CgroupTexts {
    std::string limit;
    std::string usage;
    std::string stat;
};

// The memory cgroup folders that hold this process, innermost first up to each hierarchy's
// root, from the texts of /proc/self/cgroup and /proc/self/mountinfo: the v1 "memory"
// hierarchy and the v2 one (whose files exist only where its memory controller is on).
std::vector<CgroupFolder> memoryCgroupFolders(const std::string& procCgroup, const std::string& mountinfo);

// The smaller of MemAvailable in meminfo (a /proc/meminfo text) and each level's limit less
// its use; page cache that no process maps counts as free, since the kernel takes it back
// before it kills. unboundedRoom when no text gives a bound; a level over its limit gives 0.
unsigned long long memoryRoom(const std::string& meminfo, const std::vector<CgroupTexts>& levels);

// memoryRoom over this process's /proc files and cgroup folders; the folders are found at the
// first call, so a process moved to another group later is still measured in the first.
unsigned long long memoryRoomNow();

#endif
