// SDL_image's whole-picture decode over an open descriptor, kept silent.
#include "wholepicture.h"

#include <SDL_image.h>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// libpng's default handlers, which SDL_image keeps, write to stderr; a picture that does
// not load must stay silent, so standard error goes to /dev/null for the decode.
SDL_Surface* quietly(SDL_RWops* in, char* type)
{
    fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0)
        dup2(null, STDERR_FILENO);
    SDL_Surface* decoded = IMG_LoadTyped_RW(in, 1, type);
    fflush(stderr);
    if (saved >= 0 && null >= 0)
        dup2(saved, STDERR_FILENO);
    if (null >= 0)
        close(null);
    if (saved >= 0)
        close(saved);
    return decoded;
}

}  // namespace

SDL_RWops* pictureStream(int fd)
{
    // Above the standard three: in the decoder child, where they are closed, a copy at 2
    // would take standard error's place.
    const int copy = lseek(fd, 0, SEEK_SET) == 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    FILE* file = copy >= 0 ? fdopen(copy, "rb") : nullptr;
    if (!file && copy >= 0)
        close(copy);
    SDL_RWops* in = file ? SDL_RWFromFP(file, 1) : nullptr;
    if (!in && file)
        fclose(file);
    return in;
}

SDL_Surface* decodePicture(int fd, const std::string& name)
{
    const size_t dot = name.rfind('.');
    std::string type = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    SDL_RWops* in = pictureStream(fd);
    return in ? quietly(in, dot == std::string::npos ? nullptr : &type[0]) : nullptr;
}
