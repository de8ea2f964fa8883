// 16-bit surfaces to 8-bit RGB PNG files through libpng.
#include "pngsave.h"

#include "surfaces.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

namespace {

// One row of surface in RGB bytes.
void rgbRow(SDL_Surface* surface, int y, png_bytep out)
{
    const Uint16* pixel = static_cast<const Uint16*>(surface->pixels) + y * (surface->pitch / 2);
    for (int x = 0; x < surface->w; ++x, out += 3)
        SDL_GetRGB(pixel[x], surface->format, &out[0], &out[1], &out[2]);
}

// The whole file through png. libpng reports a failure by a long jump back here, so nothing
// with a destructor lives in this frame: the row buffer is the caller's.
bool writeImage(png_structp png, png_infop info, FILE* file, SDL_Surface* surface, png_bytep row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_IHDR(png, info, surface->w, surface->h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface->h; ++y) {
        rgbRow(surface, y, row);
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool savePng(SDL_Surface* surface, const char* path)
{
    FILE* file = fopen(path, "wb");
    if (!file) {
        fprintf(stderr, "%s: %s\n", path, strerror(errno));
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(3 * size_t(surface->w));
    sdlLock(surface);
    bool written = info && writeImage(png, info, file, surface, row.data());
    sdlUnlock(surface);
    png_destroy_write_struct(&png, &info);
    if (fclose(file) != 0)
        written = false;
    if (!written) {
        fprintf(stderr, "%s: not written\n", path);
        remove(path);
    }
    return written;
}
