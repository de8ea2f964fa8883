// Memory room: the cgroup folders found from /proc texts, and the room their files leave.
#include "memoryroom.h"

#include <gtest/gtest.h>

namespace {

const unsigned long long MiB = 1024 * 1024;

const char* const hybridMounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

std::string paths(const std::vector<CgroupFolder>& folders)
{
    std::string out;
    for (const CgroupFolder& f : folders)
        out += (f.v2 ? "2:" : "1:") + f.path + " ";
    return out;
}

}  // namespace

TEST(MemoryCgroupFolders, InnermostFirstUpToEachHierarchysRoot)
{
    struct Case {
        const char* name;
        std::string procCgroup, mountinfo, expected;
    };
    const Case cases[] = {
        {"v2 only", "0::/user.slice/show\n",
         "25 1 0:22 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw,nsdelegate\n",
         "2:/sys/fs/cgroup/user.slice/show 2:/sys/fs/cgroup/user.slice 2:/sys/fs/cgroup "},
        {"v2 root", "0::/\n", "25 1 0:22 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "2:/sys/fs/cgroup "},
        {"hybrid", "4:memory:/jobs/a\n1:cpu:/\n0::/\n", hybridMounts,
         "1:/sys/fs/cgroup/memory/jobs/a 1:/sys/fs/cgroup/memory/jobs 1:/sys/fs/cgroup/memory "
         "2:/sys/fs/cgroup/unified "},
        {"v1 with cpu joined", "3:cpu,memory:/a\n",
         "30 1 0:30 / /c rw - cgroup cgroup rw,cpu,memory\n", "1:/c/a 1:/c "},
        // A container's mount shows its own subtree of the host's hierarchy.
        {"container", "0::/docker/abc/inner\n", "25 1 0:22 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
         "2:/sys/fs/cgroup/inner 2:/sys/fs/cgroup "},
        {"outside the mount", "0::/other\n", "25 1 0:22 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", ""},
        {"prefix is not a parent", "0::/docker/abcdef\n",
         "25 1 0:22 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", ""},
        {"no memory hierarchy", "1:cpu:/a\n", "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n", ""},
        {"garbage", "nonsense\n::\n", "a b c\n - \n", ""},
        {"empty", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paths(memoryCgroupFolders(c.procCgroup, c.mountinfo)), c.expected) << c.name;
}

TEST(MemoryRoom, AvailableMemoryAndEachLevelsLimitLessItsUseTheSmallest)
{
    const std::string meminfo = "MemTotal:       65536 kB\nMemFree:  1000 kB\nMemAvailable:   40960 kB\n";
    const std::string v2Stat = "anon 1000\nfile 9437184\nactive_file 4194304\ninactive_file 5242880\n"
                               "file_mapped 2097152\n";
    const std::string v1Stat = "cache 999\ninactive_file 1\nactive_file 1\nmapped_file 1\n"
                               "total_inactive_file 5242880\ntotal_active_file 4194304\ntotal_mapped_file 2097152\n";
    const std::string v1None = "9223372036854771712\n";
    struct Case {
        const char* name;
        std::string meminfo;
        std::vector<CgroupTexts> levels;
        unsigned long long expected;
    };
    const Case cases[] = {
        {"machine only", meminfo, {}, 40 * MiB},
        {"nothing tells", "", {}, unboundedRoom},
        {"no MemAvailable line", "MemTotal: 65536 kB\n", {}, unboundedRoom},
        {"v2 group, 7 MiB of unmapped cache counts as free", meminfo,
         {{"33554432\n", "25165824\n", v2Stat}}, 32 * MiB - (24 * MiB - 7 * MiB)},
        {"v1 group, its hierarchy's sums", meminfo, {{"33554432\n", "25165824\n", v1Stat}}, 15 * MiB},
        {"v2 max and a v1 unlimited level bound nothing", meminfo,
         {{"max\n", "1000\n", ""}, {v1None, "1000\n", ""}}, 40 * MiB},
        {"an ancestor's tighter limit", meminfo,
         {{"max\n", "8388608\n", ""}, {"16777216\n", "10485760\n", ""}}, 6 * MiB},
        {"the machine tighter than the group", "MemAvailable: 1024 kB\n",
         {{"33554432\n", "0\n", ""}}, 1 * MiB},
        {"over its limit", meminfo, {{"33554432\n", "40000000\n", ""}}, 0},
        {"more cache than use", meminfo, {{"33554432\n", "1048576\n", v2Stat}}, 32 * MiB},
        {"unreadable files", meminfo, {{"", "", ""}, {"33554432\n", "", ""}}, 40 * MiB},
        {"a limit past 64 bits bounds nothing", meminfo, {{"99999999999999999999\n", "1000\n", ""}}, 40 * MiB},
        {"a MemAvailable that is no number", "MemAvailable: lots kB\n", {}, 0},
        {"a key only as the first word of its line", "Total MemAvailable: 1 kB\n  MemAvailable:\t2 kB\n", {}, 2 * 1024},
        {"v2 stat keys that only contain the names", meminfo,
         {{"33554432\n", "25165824\n", "xinactive_file 5242880\nactive_filex 4194304\n"}}, 8 * MiB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(memoryRoom(c.meminfo, c.levels), c.expected) << c.name;
}
