// The catalogue's memory: the peak a scan of one folder tree adds to the process, what the list
// keeps after it, and what the display order adds over it, from the kernel's VmHWM and VmRSS.
// Usage: catalogue_memory FOLDER
#include "filelist.h"
#include "filelistrandomizer.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// A field of /proc/self/status in kB; -1 when it cannot be read.
long statusKb(const char* field)
{
    char text[8192] = {};
    const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    const char* at = n > 0 ? strstr(text, field) : nullptr;
    return at ? strtol(at + strlen(field) + 1, nullptr, 10) : -1;
}

// The peak so far set back to what is resident now; false where the kernel cannot.
bool resetPeak()
{
    const int fd = open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && write(fd, "5", 1) == 1;
    if (fd >= 0)
        close(fd);
    return ok;
}

void line(const char* what, long kb, int pictures)
{
    const double per10k = pictures > 0 ? kb * 10000.0 / pictures : 0.0;
    printf("%-34s %9ld kB %9.1f kB per 10,000 pictures\n", what, kb, per10k);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    FileList list(pictureExtensions());
    const long before = statusKb("VmRSS:");
    if (!resetPeak() || before < 0) {
        fprintf(stderr, "catalogue_memory: the kernel tells no resettable peak here\n");
        return 1;
    }
    list.scanDir(argv[1]);
    const long scanPeak = statusKb("VmHWM:") - before;
    const long kept = statusKb("VmRSS:") - before;
    const int pictures = list.getNumberOfFiles();
    const long beforeOrder = statusKb("VmRSS:");
    resetPeak();
    long orderPeak;
    {
        FileListRandomizer order(&list);
        orderPeak = statusKb("VmHWM:") - beforeOrder;
    }
    printf("pictures found: %d\n", pictures);
    line("scan's peak", scanPeak, pictures);
    line("list kept after the scan", kept, pictures);
    line("display order's peak over it", orderPeak, pictures);
    return 0;
}
