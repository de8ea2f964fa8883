// Picture files for the picture tests, the plain forms they are held to, and the check that
// the shown picture equals the plain path's.
#ifndef DOVA_TESTPICTURES_H
#define DOVA_TESTPICTURES_H

#include "picturegeometry.h"
#include "testsupport.h"

#include <SDL.h>
#include <functional>
#include <string>
#include <vector>

using Paint = std::function<SDL_Color(int x, int y)>;

// A 24-bit BMP painted by paint, so that IMG_Load reads a real file.
std::string writeBmp(const TempDir& t, const std::string& name, int w, int h, const Paint& paint);

// The bytes of a 24-bit BMP whose pixel (x, y) is a colour made from x and y, so turns and
// cuts show.
std::string bmp(int w, int h);

// Random colours from rand(); smooth enough to survive JPEG's quantisation but rough enough
// that every average counts; soft colour waves like a decoded JPEG's smooth areas.
SDL_Color noise(int x, int y);
SDL_Color roughGradient(int x, int y);
SDL_Color waves(int x, int y);

// A PNG of 8-bit samples; rows hold the raw samples without the filter byte; extra chunks
// go between IHDR and IDAT.
std::string png(int w, int h, int colorType, const std::string& rows, const std::string& extra);

struct JpegOptions {
    int components;    // 3 (RGB) or 1 (grey)
    bool progressive;
    int sampling;      // horizontal and vertical factor of the first component; 0: libjpeg's default
    int quality;
    int verticalSampling;  // the first component's vertical factor when not the same; 0: as sampling
    bool rgbSpace = false;  // stored as red, green, blue, not YCbCr
};

// Fills one pixel's components samples of (x, y), called in row order.
using JpegPaint = std::function<void(int x, int y, unsigned char* samples)>;

// A w x h JPEG at path written by libjpeg; returns path.
std::string writeJpeg(const std::string& path, int w, int h, const JpegOptions& options, const JpegPaint& paint);

enum class JpegKind { baseline, progressive, grey };

// A JPEG of kind painted by paint at quality 90 with libjpeg's default subsampling.
std::string writeJpeg(const TempDir& t, const std::string& name, int w, int h, JpegKind kind, const Paint& paint);

// The written filter's average over columns x0..x1, rows y0..y1, with SDL_GetRGB per pixel.
Uint16 plainAverage(SDL_Surface* s, int x0, int y0, int x1, int y1);

// The scaler in its plain form over the first `columns` columns of geometry g: SDL_GetRGB
// per pixel, blocks clipped to the picture and an empty block copying its sample, as
// ScaledImage::scale promises.
SDL_Surface* plainFilter(SDL_Surface* pic, const ScaleGeometry& g, int columns);

// libjpeg's own decode of the JPEG file at 1 / reduction of each side (rounded up), as
// IMG_Load would make it at that scale: 24-bit red, green, blue. Null when libjpeg refuses it.
SDL_Surface* decodeJpegReduced(const std::string& file, int reduction);

// What the shown picture of file is held to: the plain path's, but for a JPEG the slideshow
// decodes reduced, the plain form of libjpeg's own reduced decode turned as the whole picture
// would be.
SDL_Surface* shownReference(const std::string& file, int orientation, const SDL_PixelFormat* format);

// For each file in every orientation setting (0, 1, 2): the shown picture is shownReference's
// pixel for pixel, at most the screen wide, and loading it prints nothing. mayFail:
// a file may also fail to load, as long as it fails on both paths.
void expectShownAsPlain(const std::vector<std::string>& files, bool mayFail);

#endif
