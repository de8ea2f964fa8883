// The picture readers take a descriptor: fuzz inputs go through one file in memory.
#ifndef DOVA_FUZZ_MEMORYFILE_H
#define DOVA_FUZZ_MEMORYFILE_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

// The file every input is written to; made once, in LLVMFuzzerInitialize.
inline int& memoryFile()
{
    static int fd = -1;
    return fd;
}

inline void openMemoryFile()
{
    memoryFile() = memfd_create("picture", 0);
    if (memoryFile() < 0) {
        perror("memfd_create");
        abort();
    }
}

// The file holding exactly data: the previous input's bytes are gone.
inline int memoryFileWith(const uint8_t* data, size_t size)
{
    const int fd = memoryFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        abort();
    return fd;
}

#endif
