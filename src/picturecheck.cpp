// Opening a picture file: stat before the open, fstat after it.
#include "picturecheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegular(const std::string& file)
{
    struct stat status;
    int fd = -1;
    if (stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(fd);
        fd = -1;
    }
    return fd;
}
