// Failed files, told apart from their replacements by size and modification time.
#include "failedfiles.h"

#include <sys/stat.h>

bool FailedFiles::stampOf(const std::string& file, Stamp* stamp)
{
    struct stat status;
    if (stat(file.c_str(), &status) != 0)
        return false;
    stamp->size = static_cast<long long>(status.st_size);
    stamp->modifiedNs = static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec;
    return true;
}

void FailedFiles::remember(const std::string& file)
{
    Stamp stamp;
    if (stampOf(file, &stamp))
        files[file] = stamp;
}

bool FailedFiles::contains(const std::string& file) const
{
    const auto found = files.find(file);
    Stamp now;
    return found != files.end() && stampOf(file, &now) && now == found->second;
}
