// ScaledImage: a picture file decoded whole, then turned and scaled by the plain form.
#include "scaledimage.h"

#include "picturecheck.h"
#include "pictureheader.h"
#include "plainshown.h"
#include "surfaces.h"
#include "wholepicture.h"

#include <unistd.h>

namespace {

// The picture of a file's descriptor: checked, decoded, non-empty; null otherwise.
SDL_Surface* decodeChecked(int fd, const std::string& file)
{
    SDL_Surface* decoded = fd >= 0 && pngComplete(fd) ? decodePicture(fd, file) : nullptr;
    if (decoded && (decoded->w < 1 || decoded->h < 1)) {
        SDL_FreeSurface(decoded);
        decoded = nullptr;
    }
    return decoded;
}

}  // namespace

ScaledImage::ScaledImage(const std::string& file, int orientation, const SDL_PixelFormat* format)
    : picture(nullptr), scaledPicture(nullptr)
{
    init();
    const int fd = openRegular(file);
    SDL_Surface* decoded = decodeChecked(fd, file);
    const int tag = decoded ? exifOrientation(fd) : exifUpright;
    if (fd >= 0)
        close(fd);
    if (decoded)
        picture = plainTurned(decoded, shownTurn(tag, orientation, decoded->w, decoded->h), format);
    SDL_FreeSurface(decoded);
    loadFailed = picture ? 0 : 1;
}

ScaledImage::ScaledImage(std::string file, int orientation)
    : ScaledImage(file, orientation, SDL_GetVideoSurface()->format)
{
}

ScaledImage::ScaledImage(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* format)
    : picture(nullptr), scaledPicture(nullptr)
{
    init();
    picture = plainTurned(decoded, shownTurn(tag, orientation, decoded->w, decoded->h), format);
    loadFailed = picture ? 0 : 1;
}

ScaledImage::~ScaledImage()
{
    SDL_FreeSurface(picture);
    picture = nullptr;
    if (hasScaledPicture == 1) {
        SDL_FreeSurface(scaledPicture);
        scaledPicture = nullptr;
    }
}

void ScaledImage::init()
{
    picture = nullptr;
    scaledPicture = nullptr;
    hasScaledPicture = 0;
    loadFailed = 0;
}

void ScaledImage::scale(double zoom, double angle)
{
    if (hasScaledPicture == 1) {
        SDL_FreeSurface(scaledPicture);
        scaledPicture = nullptr;
        hasScaledPicture = 0;
    }
    scaledPicture = picture ? plainScaled(picture, zoom, angle) : nullptr;
    hasScaledPicture = scaledPicture ? 1 : 0;
}

void ScaledImage::blit(SDL_Surface* dst)
{
    SDL_Rect place{0, 0, 0, 0};
    blit(dst, nullptr, &place);
}

void ScaledImage::blit(SDL_Surface* dst, int x, int y)
{
    SDL_Rect place{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    blit(dst, nullptr, &place);
}

void ScaledImage::blit(SDL_Surface* dst, SDL_Rect* srcRect)
{
    SDL_Rect place{0, 0, 0, 0};
    blit(dst, srcRect, &place);
}

void ScaledImage::blit(SDL_Surface* dst, SDL_Rect* srcRect, SDL_Rect* dstRect)
{
    SDL_Surface* source = hasScaledPicture == 1 ? scaledPicture : picture;
    if (source) {
        sdlLock(dst);
        sdlLock(source);
        SDL_BlitSurface(source, srcRect, dst, dstRect);
        sdlUnlock(source);
        sdlUnlock(dst);
    }
}

SDL_Surface* loadShownPicturePlain(const std::string& file, int orientation, const SDL_PixelFormat* format)
{
    ScaledImage image(file, orientation, format);
    return image.loadFailed ? nullptr : plainShown(image.picture);
}
