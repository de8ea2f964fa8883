// The shown picture of a JPEG, filtered as libjpeg hands over its rows (jpegrows).
#include "shownjpeg.h"

#include "jpegrows.h"
#include "picturegeometry.h"
#include "pictureheader.h"
#include "shownfilter.h"
#include "wholepicture.h"

#include <SDL_image.h>
#include <memory>

namespace {

struct JpegShown {
    int orientation;
    int tag;
    const SDL_PixelFormat* screen;
    PictureTurn turn;  // chosen by the declared size, so a reduced decode turns as the whole would
    std::unique_ptr<ShownBuilder> builder;
};

// A large JPEG is decoded only as finely as the screen shows it: libjpeg's reduced inverse
// transform both costs less than a full one and averages each block, where the filter
// alone would read one row in many.
int reduceJpeg(void* context, int width, int height)
{
    JpegShown* shown = static_cast<JpegShown*>(context);
    shown->turn = shownTurn(shown->tag, shown->orientation, width, height);
    return shownReduction(width, height, shown->turn);
}

bool startJpeg(void* context, int width, int height)
{
    JpegShown* shown = static_cast<JpegShown*>(context);
    shown->builder = shownBuilder(width, height, shown->turn, shown->screen);
    return shown->builder != nullptr;
}

JpegPixels jpegPixels(void* context, int y)
{
    return static_cast<JpegShown*>(context)->builder->pixelsRead(y);
}

bool jpegRow(void* context, int y, const Uint8* rgb)
{
    return static_cast<JpegShown*>(context)->builder->takeRgb(y, rgb);
}

}  // namespace

bool readAsJpeg(int fd, const std::string& name)
{
    if (hasTgaName(name))
        return false;
    SDL_RWops* in = pictureStream(fd);
    const bool jpeg = in && IMG_isJPG(in);
    if (in)
        SDL_RWclose(in);
    return jpeg;
}

SDL_Surface* loadJpegRows(int fd, int orientation, int tag, const SDL_PixelFormat* screen)
{
    JpegShown shown{orientation, tag, screen, PictureTurn{false, false, false}, nullptr};
    const JpegRowSink sink{&shown, reduceJpeg, startJpeg, jpegPixels, jpegRow};
    SDL_Surface* result = nullptr;
    if (readJpegRows(fd, sink) == JpegRows::decoded && shown.builder)
        result = shown.builder->finish();
    return result;
}
