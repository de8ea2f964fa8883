// The shown picture of a file: a JPEG, a GIF, a PNG, a PNM or a 24-bit BMP filtered row by row
// as it decodes (shownjpeg, showngif, shownpng, shownrgb), any other picture decoded whole by
// SDL_image and filtered from its surface.
#include "shownpicture.h"

#include "picturecheck.h"
#include "pictureheader.h"
#include "plainshown.h"
#include "shownfilter.h"
#include "showngif.h"
#include "shownrgb.h"
#include "shownjpeg.h"
#include "shownpng.h"
#include "surfaces.h"
#include "wholepicture.h"

#include <memory>
#include <unistd.h>

namespace {

// Where red, green and blue lie in a decoded pixel of 24 or 32 bits whose components are
// whole bytes, with no palette, alpha or colour key: the pixels the packer turns into exactly
// what SDL's blit makes. False for every other format, which SDL converts itself.
bool byteOffsets(const SDL_Surface* decoded, int offsets[3])
{
    const SDL_PixelFormat* f = decoded->format;
    const int bytes = f->BytesPerPixel;
    bool whole = (bytes == 3 || bytes == 4) && !f->palette && f->Amask == 0
                 && (decoded->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA)) == 0;
    const Uint32 masks[3] = {f->Rmask, f->Gmask, f->Bmask};
    const int shifts[3] = {f->Rshift, f->Gshift, f->Bshift};
    for (int i = 0; whole && i < 3; ++i) {
        whole = shifts[i] % 8 == 0 && shifts[i] / 8 < bytes && masks[i] == Uint32(0xFF) << shifts[i];
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
        offsets[i] = shifts[i] / 8;
#else
        offsets[i] = bytes - 1 - shifts[i] / 8;
#endif
    }
    return whole;
}

// Row y of the picture from its component bytes at row, each pixel packed as it is read.
bool takePacked(const Uint8* row, int bytesPerPixel, const int offsets[3], int y, ShownBuilder* builder)
{
    const ScreenPacker& packer = builder->screenPacker();
    const int r = offsets[0], g = offsets[1], b = offsets[2];
    return builder->take(y, [&](int x) {
        const Uint8* p = row + x * bytesPerPixel;
        return packer.pack(p[r], p[g], p[b]);
    });
}

// Feeds the decoded rows to builder, each pixel packed from its component bytes as it is read.
void feedPacked(SDL_Surface* decoded, const int offsets[3], ShownBuilder* builder)
{
    sdlLock(decoded);
    bool wanted = true;
    for (int y = 0; wanted && y < decoded->h; ++y)
        wanted = takePacked(static_cast<const Uint8*>(decoded->pixels) + y * decoded->pitch,
                            decoded->format->BytesPerPixel, offsets, y, builder);
    sdlUnlock(decoded);
}

// Feeds the decoded rows to builder, each converted whole by SDL's own blit onto black.
void feedBlitted(SDL_Surface* decoded, ShownBuilder* builder, const SDL_PixelFormat* screen)
{
    SDL_Surface* line = sdlCreateSurfaceIn(screen, decoded->w, 1);
    bool wanted = true;
    for (int r = 0; wanted && r < decoded->h; ++r)
        wanted = builder->takeBlitted(r, decoded, r, line);
    SDL_FreeSurface(line);
}

// Through SDL_image; a picture the plan cannot take goes the plain way from the same decode.
SDL_Surface* loadDecoded(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen)
{
    SDL_Surface* decoded = decodePicture(fd, name);
    SDL_Surface* shown = nullptr;
    if (decoded && decoded->w >= 1 && decoded->h >= 1) {
        shown = shownFromDecoded(decoded, orientation, tag, screen);
        if (!shown)
            shown = shownPlainFromDecoded(decoded, orientation, tag, screen);
    }
    SDL_FreeSurface(decoded);
    return shown;
}

}  // namespace

SDL_Surface* shownFromDecoded(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* screen)
{
    std::unique_ptr<ShownBuilder> builder = shownBuilder(decoded->w, decoded->h, orientation, tag, screen);
    if (!builder)
        return nullptr;
    int offsets[3];
    if (byteOffsets(decoded, offsets))
        feedPacked(decoded, offsets, builder.get());
    else
        feedBlitted(decoded, builder.get(), screen);
    return builder->finish();
}

SDL_Surface* loadShownPicture(int fd, const std::string& name, int orientation, const SDL_PixelFormat* screen)
{
    const PictureHeader header = readPictureHeader(fd, name);
    if (!header.complete)
        return nullptr;
    const int tag = header.orientation;
    if (readAsJpeg(fd, name)) {
        SDL_Surface* shown = loadJpegRows(fd, orientation, tag, screen);
        return shown ? shown : loadDecoded(fd, name, orientation, tag, screen);
    }
    bool declined = false;
    SDL_Surface* shown = loadGifRows(fd, name, orientation, tag, screen, &declined);
    if (declined)
        shown = loadPngRows(fd, name, orientation, tag, screen, &declined);
    if (declined)
        shown = loadRgbRows(fd, name, orientation, tag, screen, &declined);
    return declined ? loadDecoded(fd, name, orientation, tag, screen) : shown;
}

SDL_Surface* loadShownPicture(const std::string& file, int orientation, const SDL_PixelFormat* screen)
{
    const int fd = openRegular(file);
    SDL_Surface* shown = fd >= 0 ? loadShownPicture(fd, file, orientation, screen) : nullptr;
    if (fd >= 0)
        close(fd);
    return shown;
}
