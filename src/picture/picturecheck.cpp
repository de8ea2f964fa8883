// Opening a picture file: stat before the open, fstat after it.
#include "picturecheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// File systems whose files are the kernel's (the show's own memory in /proc/self/mem, the
// kernel's log in /proc/kmsg, devices' attributes), not pictures: none reaches a decoder.
bool onPseudoFileSystem(int fd)
{
    static const unsigned long kPseudo[] = {
        0x9fa0,      // proc
        0x62656572,  // sysfs
        0x64626720,  // debugfs
        0x74726163,  // tracefs
        0x73636673,  // securityfs
        0x27e0eb,    // cgroup
        0x63677270,  // cgroup2
        0xcafe4a11,  // bpf
        0x62656570,  // configfs
        0x6165676c,  // pstore
        0xde5e81e4,  // efivarfs
        0x42494e4d,  // binfmt_misc
        0xf97cff8c,  // selinuxfs
        0x43415d53,  // smackfs
        0x65735543,  // fusectl
        0x6e736673,  // nsfs
        0x1cd1,      // devpts
    };
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0)
        return true;
    for (unsigned long magic : kPseudo)
        if (static_cast<unsigned long>(fs.f_type) == magic)
            return true;
    return false;
}

// A regular file with something in it: the kernel's files tell a size of 0.
bool plainFile(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_size > 0;
}

}  // namespace

int openRegular(const std::string& file)
{
    struct stat status;
    int fd = -1;
    if (stat(file.c_str(), &status) == 0 && plainFile(status))
        fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &status) != 0 || !plainFile(status) || onPseudoFileSystem(fd))) {
        close(fd);
        fd = -1;
    }
    return fd;
}
