// Row-by-row PNG decoding through libpng's row interface, with SDL_image's transforms; an
// interlaced picture's passes as libpng reads them, without its de-interlacing (pngpasses).
#include "pngrows.h"

#include "pngpasses.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <png.h>
#include <unistd.h>
#include <vector>

namespace {

// A buffered pread from offset 0: libpng asks for a few bytes at a time.
struct FileReader {
    int fd;
    off_t offset;
    size_t start;
    size_t end;
    png_byte buffer[8192];
};

// Reads of a buffer or more go straight to libpng's memory; smaller ones are copied in blocks.
void readData(png_structp png, png_bytep out, png_size_t size)
{
    FileReader* in = static_cast<FileReader*>(png_get_io_ptr(png));
    while (size > 0) {
        if (in->start == in->end) {
            const bool direct = size >= sizeof in->buffer;
            ssize_t got = pread(in->fd, direct ? out : in->buffer, direct ? size : sizeof in->buffer, in->offset);
            if (got <= 0)
                png_error(png, "read");  // SDL_image reads on into garbage; pre-checks keep cut files away
            in->offset += got;
            if (direct) {
                out += got;
                size -= static_cast<size_t>(got);
                continue;
            }
            in->start = 0;
            in->end = static_cast<size_t>(got);
        }
        const size_t n = in->end - in->start < size ? in->end - in->start : size;
        memcpy(out, in->buffer + in->start, n);
        in->start += n;
        out += n;
        size -= n;
    }
}

// libpng allocates some ancillary chunks as large as their headers declare (1.66 GB for a
// 67-byte file) and keeps every one it reads. Nothing the rows need comes near these: a
// palette holds 768 bytes, and the largest row libpng accepts (a million 16-bit RGBA pixels,
// its own width limit) 8 MB, which its row buffers hold twice over at most.
const png_alloc_size_t kMaxChunkBytes = 1024 * 1024;
const png_alloc_size_t kMaxAllocation = 16 * 1024 * 1024;
const png_uint_32 kMaxAncillaryChunks = 128;
// Text is never shown: its chunks are skipped unread (a small zTXt may inflate to 500 MB).
const png_byte kSkipped[] = "tEXt\0zTXt\0iTXt";

// Any larger request fails: libpng then skips an ancillary chunk, or fails the picture.
png_voidp cappedMalloc(png_structp, png_alloc_size_t size)
{
    return size <= kMaxAllocation ? malloc(size) : nullptr;
}

void plainFree(png_structp, png_voidp p)
{
    free(p);
}

void limit(png_structp png)
{
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxAncillaryChunks);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkipped, 3);
}

void escape(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void silent(png_structp, png_const_charp) {}

bool isPng(int fd)
{
    png_byte magic[8];
    return pread(fd, magic, sizeof magic, 0) == 8 && png_sig_cmp(magic, 0, 8) == 0;
}

// SDL_image's choices, in its order: 16-bit channels stripped, small samples unpacked,
// grey expanded to 8 bits, tRNS kept as a colour key when it marks exactly one palette
// entry (or any grey or RGB colour), otherwise expanded to alpha; grey with alpha as RGBA.
// Returns the colour key, or -1.
int setTransforms(png_structp png, png_infop info, png_color_16p* keyColour)
{
    const int colourType = png_get_color_type(png, info);
    png_set_strip_16(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_GRAY)
        png_set_expand(png);
    int key = -1;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_bytep trans = nullptr;
        int count = 0;
        png_get_tRNS(png, info, &trans, &count, keyColour);
        if (colourType == PNG_COLOR_TYPE_PALETTE) {
            int j = 0, t = -1;
            for (; j < count; ++j) {
                if (trans[j] == 0) {
                    if (t >= 0)
                        break;
                    t = j;
                } else if (trans[j] != 255) {
                    break;
                }
            }
            if (j == count)
                key = t;
            else
                png_set_expand(png);
        } else {
            key = 0;
        }
    }
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    return key;
}

// A grey picture's 256 levels, or the picture's own palette.
void fillPalette(png_structp png, png_infop info, int colourType, SDL_Palette* palette)
{
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    if (colourType == PNG_COLOR_TYPE_GRAY) {
        palette->ncolors = 256;
        for (int i = 0; i < 256; ++i)
            palette->colors[i] = SDL_Color{Uint8(i), Uint8(i), Uint8(i), 0};
    } else if (count > 0) {
        palette->ncolors = count;
        for (int i = 0; i < count; ++i)
            palette->colors[i] = SDL_Color{colours[i].red, colours[i].green, colours[i].blue, 0};
    }
}

// The one-row surface IMG_Load's picture would be made as, with its palette and colour key.
SDL_Surface* rowSurface(png_structp png, png_infop info, int key, png_color_16p keyColour)
{
    const int colourType = png_get_color_type(png, info);
    const int channels = png_get_channels(png, info);
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (colourType != PNG_COLOR_TYPE_PALETTE) {
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
        r = 0x000000FF;
        g = 0x0000FF00;
        b = 0x00FF0000;
        a = channels == 4 ? 0xFF000000 : 0;
#else
        const int s = channels == 4 ? 0 : 8;
        r = 0xFF000000 >> s;
        g = 0x00FF0000 >> s;
        b = 0x0000FF00 >> s;
        a = 0x000000FF >> s;
#endif
    }
    SDL_Surface* row = SDL_AllocSurface(SDL_SWSURFACE, static_cast<int>(png_get_image_width(png, info)), 1,
                                        png_get_bit_depth(png, info) * channels, r, g, b, a);
    if (!row)
        return nullptr;
    if (key != -1) {
        Uint32 value = static_cast<Uint32>(key);
        if (colourType != PNG_COLOR_TYPE_PALETTE)
            value = SDL_MapRGB(row->format, static_cast<Uint8>(keyColour->red), static_cast<Uint8>(keyColour->green),
                               static_cast<Uint8>(keyColour->blue));
        SDL_SetColorKey(row, SDL_SRCCOLORKEY, value);
    }
    if (row->format->palette)
        fillPalette(png, info, colourType, row->format->palette);
    return row;
}

// What an interlaced picture needs beside the row: a pass's row, and the rows being put together.
struct Passes {
    std::vector<png_byte> buffer;
    std::unique_ptr<PassRows> rows;
};

// Each pass's rows in turn (libpng transforms each pixel as it would the de-interlaced row's,
// so the rows put together are IMG_Load's); libpng skips the passes with no pixels.
void readPasses(png_structp png, png_infop info, SDL_Surface* row, int height, const PngRowSink& sink,
                Passes* passes)
{
    passes->buffer.resize(png_get_rowbytes(png, info));
    passes->rows = std::make_unique<PassRows>(row, height, sink.pixels, sink.context, sink.row);
    for (int pass = 0; pass < 7; ++pass) {
        const int rows = PassRows::passColumns(pass, row->w) > 0 ? PassRows::passRows(pass, height) : 0;
        for (int i = 0; i < rows; ++i) {
            png_read_row(png, passes->buffer.data(), nullptr);
            passes->rows->take(pass, i, passes->buffer.data());
        }
    }
}

// Everything that must survive libpng's jump lives in the caller's frame or here by value.
PngRows decode(png_structp png, png_infop info, SDL_Surface** row, const PngRowSink& sink, Passes* passes)
{
    if (setjmp(png_jmpbuf(png)))
        return PngRows::failed;
    png_read_info(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    png_color_16p keyColour = nullptr;
    const int key = setTransforms(png, info, &keyColour);
    *row = rowSurface(png, info, key, keyColour);
    if (!*row)
        return PngRows::failed;
    const int height = static_cast<int>(png_get_image_height(png, info));
    if (!sink.start(sink.context, *row, height))
        return PngRows::declined;
    if (interlaced) {
        readPasses(png, info, *row, height, sink, passes);
        return PngRows::decoded;
    }
    bool wanted = true;
    for (int y = 0; y < height; ++y) {
        png_read_row(png, static_cast<png_bytep>((*row)->pixels), nullptr);
        wanted = wanted && sink.row(sink.context, y, *row);
    }
    return PngRows::decoded;
}

}  // namespace

PngRows readPngRows(int fd, const PngRowSink& sink)
{
    if (!isPng(fd))
        return PngRows::declined;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, escape, silent, nullptr, cappedMalloc,
                                               plainFree);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    PngRows result = PngRows::failed;
    if (info) {
        FileReader reader{fd, 0, 0, 0, {}};
        png_set_read_fn(png, &reader, readData);
        limit(png);
        SDL_Surface* row = nullptr;
        Passes passes;
        result = decode(png, info, &row, sink, &passes);
        SDL_FreeSurface(row);
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    return result;
}
