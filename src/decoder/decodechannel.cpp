// The decode's channel: its limits, the result area's mapping and the copies in and out of it.
#include "decodechannel.h"

#include "surfaces.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>

namespace {

const unsigned long long kMiB = 1024ull * 1024ull;
// Decoder buffers (libjpeg's, libpng's rows, zlib's window) and the shown picture, for
// pictures whose header tells no size or a small one.
const unsigned long long kAddressFloor = 48 * kMiB;
// A decoded 32-bit picture, its 16-bit conversion and its turned copy, with room to spare.
const unsigned long long kBytesPerPixel = 16;
// Processor time: the floor, plus the smaller of a budget per declared pixel and one per byte
// of file, capped. Measured here (bench/decode_limits.sh), the handheld some 30 times slower:
// the slowest genuine picture per pixel, a 50 MP progressive photo JPEG, takes 50 ns a pixel
// (75 s there): 3 us a pixel gives it twice that. The most compressed ones need most per
// byte: a flat 12 MP RGB PNG of 42 KB takes 0.2 s (6 s there), 250 us a byte gives it 10 s
// over the floor, a flat 50 MP JPEG of 590 KB 147 s. The floor alone holds a flat 12 MP
// one-bit PNG of 7 KB (2 s there); a 4 KB file gets the floor and one second.
const unsigned long long kCpuFloorUs = 5000000;
const unsigned long long kCpuUsPerPixel = 3;
const unsigned long long kCpuUsPerByte = 250;
// Nothing genuine needs longer; R and L leave a wait at any time.
const unsigned long long kCpuCapUs = 150000000;
// The child shares the processor with the show, so its clock runs at about half speed.
const unsigned kWallPerCpu = 2;
const unsigned kWallSlackMs = 2000;

}  // namespace

DecodeLimits decodeLimits(long long width, long long height, unsigned long long fileBytes,
                          unsigned long long roomBytes)
{
    // Both sides fit 32 bits in every format read, so the product cannot overflow.
    const unsigned long long pixels = static_cast<unsigned long long>(std::max(0LL, width))
                                      * static_cast<unsigned long long>(std::max(0LL, height));
    // Never more than the show can get, floor or not: a picture that cannot fit then fails
    // to allocate inside the child, and the out-of-memory killer never has to choose.
    const unsigned long long address = std::min(kAddressFloor + pixels * kBytesPerPixel, roomBytes);
    // Each term is capped before it is scaled, so that no product overflows.
    const unsigned long long byPixels = std::min(pixels, kCpuCapUs) * kCpuUsPerPixel;
    const unsigned long long byBytes = std::min(fileBytes, kCpuCapUs) * kCpuUsPerByte;
    const unsigned long long cpuUs = std::min(kCpuFloorUs + std::min(byPixels, byBytes), kCpuCapUs);
    const unsigned cpuSeconds = static_cast<unsigned>(cpuUs / 1000000);
    return DecodeLimits{address, cpuSeconds, cpuSeconds * 1000 * kWallPerCpu + kWallSlackMs, roomBytes};
}

const unsigned kMaxWallMs = static_cast<unsigned>(kCpuCapUs / 1000000) * 1000 * kWallPerCpu + kWallSlackMs;

namespace {

FileStamp stampFrom(const struct stat& status)
{
    return FileStamp{static_cast<long long>(status.st_size),
                     static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}

}  // namespace

bool stampOf(int fd, FileStamp* stamp)
{
    struct stat status;
    const bool read = fstat(fd, &status) == 0;
    if (read)
        *stamp = stampFrom(status);
    return read;
}

bool stampOf(const std::string& file, FileStamp* stamp)
{
    struct stat status;
    const bool read = stat(file.c_str(), &status) == 0;
    if (read)
        *stamp = stampFrom(status);
    return read;
}

DecodedPicture* mapResultArea()
{
    void* shared = mmap(nullptr, sizeof(DecodedPicture), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    return shared != MAP_FAILED ? static_cast<DecodedPicture*>(shared) : nullptr;
}

void unmapResultArea(DecodedPicture* area)
{
    if (area)
        munmap(area, sizeof(DecodedPicture));
}

bool publishPicture(SDL_Surface* shown, DecodedPicture* area)
{
    const bool fits = shown && shown->format->BytesPerPixel == 2 && shown->w >= 1 && shown->w <= kScreenWidth
                      && shown->h >= 1 && shown->h <= kScreenHeight;
    if (fits) {
        sdlLock(shown);
        for (int y = 0; y < shown->h; ++y)
            memcpy(area->pixels + y * shown->w, static_cast<const Uint8*>(shown->pixels) + y * shown->pitch,
                   static_cast<size_t>(shown->w) * 2);
        sdlUnlock(shown);
        area->width = static_cast<Uint32>(shown->w);
        area->height = static_cast<Uint32>(shown->h);
        area->ready = decodedReady;
    }
    return fits;
}

SDL_Surface* takePicture(const DecodedPicture& area, const SDL_PixelFormat* format)
{
    SDL_Surface* picture = nullptr;
    const Uint32 w = area.width, h = area.height;
    if (area.ready == decodedReady && w >= 1 && w <= Uint32(kScreenWidth) && h >= 1 && h <= Uint32(kScreenHeight)) {
        picture = sdlCreateSurfaceIn(format, static_cast<int>(w), static_cast<int>(h));
        sdlLock(picture);
        for (Uint32 y = 0; y < h; ++y)
            memcpy(static_cast<Uint8*>(picture->pixels) + y * picture->pitch, area.pixels + y * w, w * 2);
        sdlUnlock(picture);
    }
    return picture;
}

PixelLayout layoutOf(const SDL_PixelFormat* format)
{
    return PixelLayout{format->BitsPerPixel, {format->Rmask, format->Gmask, format->Bmask, format->Amask}};
}
