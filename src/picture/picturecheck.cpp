// Opening a picture file: stat before the open, fstat after it, the device against the mounts.
#include "picturecheck.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// File systems whose files are the kernel's (the show's own memory in /proc/self/mem, the
// kernel's log in /proc/kmsg, devices' attributes), not pictures: none reaches a decoder.
// Their names in the mount table, and the magic numbers statfs tells where there is none.
struct Pseudo {
    const char* name;
    unsigned long magic;
};
const Pseudo kPseudo[] = {
    {"proc", 0x9fa0},           {"sysfs", 0x62656572},     {"debugfs", 0x64626720},
    {"tracefs", 0x74726163},    {"securityfs", 0x73636673}, {"cgroup", 0x27e0eb},
    {"cgroup2", 0x63677270},    {"bpf", 0xcafe4a11},       {"configfs", 0x62656570},
    {"pstore", 0x6165676c},     {"efivarfs", 0xde5e81e4},  {"binfmt_misc", 0x42494e4d},
    {"selinuxfs", 0xf97cff8c},  {"smackfs", 0x43415d53},   {"fusectl", 0x65735543},
    {"nsfs", 0x6e736673},       {"devpts", 0x1cd1},
};

// A mount table is some kilobytes; one of this size is no table.
const size_t kMaxTable = 4 * 1024 * 1024;

bool pseudoName(const std::string& type)
{
    for (const Pseudo& p : kPseudo)
        if (type == p.name)
            return true;
    return false;
}

bool pseudoMagic(unsigned long magic)
{
    for (const Pseudo& p : kPseudo)
        if (magic == p.magic)
            return true;
    return false;
}

// The whole of /proc/self/mountinfo, without stdio; empty when it cannot be read.
std::string readMountTable()
{
    std::string text;
    const int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n = 1; fd >= 0 && n != 0 && text.size() < kMaxTable;) {
        n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno != EINTR)
            break;
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
    }
    if (fd >= 0)
        close(fd);
    return text;
}

// This process's devices as the table told them, with the devices it did not list.
struct MountTable {
    bool read = false;
    bool readable = false;
    std::vector<std::pair<dev_t, bool>> devices;
};
MountTable table;

// A table read again keeps the devices found unlisted before, but not a pseudo file system's
// that has gone: its number may be a new mount's.
void readTable()
{
    std::vector<std::pair<dev_t, bool>> fresh = mountDevices(readMountTable());
    for (const auto& old : table.devices) {
        bool listed = false;
        for (const auto& d : fresh)
            listed = listed || d.first == old.first;
        if (!listed && !old.second && !fresh.empty())
            fresh.push_back(old);
    }
    if (!fresh.empty() || !table.read)
        table.devices.swap(fresh);
    table.readable = !table.devices.empty();
    table.read = true;
}

// The device's entry in the table, or null.
const std::pair<dev_t, bool>* findDevice(dev_t device)
{
    for (const auto& d : table.devices)
        if (d.first == device)
            return &d;
    return nullptr;
}

bool onPseudoFileSystem(int fd, const struct stat& status)
{
    if (!table.read)
        readTable();
    const std::pair<dev_t, bool>* known = table.readable ? findDevice(status.st_dev) : nullptr;
    if (table.readable && !known) {
        // Mounted since the table was read, or a device no mount names (a subvolume):
        // asked once, then known.
        readTable();
        known = findDevice(status.st_dev);
        if (!known && table.readable)
            table.devices.emplace_back(status.st_dev, false);
    }
    if (table.readable)
        return known && known->second;
    struct statfs fs;
    return fstatfs(fd, &fs) != 0 || pseudoMagic(static_cast<unsigned long>(fs.f_type));
}

// A regular file with something in it: the kernel's files tell a size of 0.
bool plainFile(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_size > 0;
}

}  // namespace

std::vector<std::pair<dev_t, bool>> mountDevices(const std::string& mountinfo)
{
    // "id parent major:minor root point options [tags] - type source options"
    std::vector<std::pair<dev_t, bool>> devices;
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, word;
        fields >> id >> parent >> device;
        while (fields >> word && word != "-") {
        }
        std::string type;
        fields >> type;
        unsigned major = 0, minor = 0;
        char colon = 0, rest = 0;
        if (type.empty() || sscanf(device.c_str(), "%u%c%u%c", &major, &colon, &minor, &rest) != 3 || colon != ':')
            continue;
        devices.emplace_back(makedev(major, minor), pseudoName(type));
    }
    return devices;
}

void preparePictureCheck()
{
    if (!table.read)
        readTable();
}

int openRegular(const std::string& file)
{
    struct stat status;
    int fd = -1;
    if (stat(file.c_str(), &status) == 0 && plainFile(status))
        fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &status) != 0 || !plainFile(status) || onPseudoFileSystem(fd, status))) {
        close(fd);
        fd = -1;
    }
    return fd;
}
