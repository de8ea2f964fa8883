// The decoding libraries' own cost of a picture, the floor the shown path is counted against
// (arm_picture_cost.sh, count_picture.sh): for a JPEG, libjpeg decoding to RGB at the
// reduction the slideshow would choose for the picture, every row read into one row buffer;
// for a PNG, libpng reading every row with no transformation (an interlaced one's rows of
// each pass, as stored); for a GIF, the row reader's LZW decode into its rows, which go nowhere.
// Nothing is converted, kept or scaled. Prints the reduction used (1 for a PNG or a GIF).
// With --dc, a progressive JPEG's leading DC scans alone, as libjpeg decodes them
// (buffered-image mode, stopped at the first AC scan): the entropy decoding that no decode at
// 1/8 can avoid; prints "dc".
#include "countmark.h"
#include "gifrows.h"
#include "pictureheader.h"
#include "picturegeometry.h"

#include <SDL_image.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <vector>
#include <string>

namespace {

struct JpegErrors {
    jpeg_error_mgr pub;
    jmp_buf escape;
};

void jpegFailed(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->escape, 1);
}

void jpegSilent(j_common_ptr, int) {}

// True when every row was read at 1/reduction.
bool decodeJpeg(FILE* file, int reduction)
{
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpegFailed;
    errors.pub.emit_message = jpegSilent;
    std::vector<JSAMPLE> buffer;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = reduction;
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    buffer.resize(static_cast<size_t>(cinfo.output_width) * cinfo.output_components);
    JSAMPROW row = buffer.data();
    while (cinfo.output_scanline < cinfo.output_height)
        jpeg_read_scanlines(&cinfo, &row, 1);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

void pngFailed(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngSilent(png_structp, png_const_charp) {}

// True when every row of every pass was read.
bool decodePng(FILE* file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngSilent);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> buffer;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    buffer.resize(png_get_rowbytes(png, info));
    const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, buffer.data(), nullptr);
    } else {  // each pass's own rows, as stored: libpng's joining them into whole rows is not the floor
        for (int pass = 0; pass < 7; ++pass)
            for (png_uint_32 y = 0; PNG_PASS_COLS(width, pass) > 0 && y < PNG_PASS_ROWS(height, pass); ++y)
                png_read_row(png, buffer.data(), nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The reduction the slideshow would decode the JPEG at in the orientation setting given.
int chosenReduction(const char* path, int orientation)
{
    const int fd = open(path, O_RDONLY);
    if (fd < 0)
        return 0;
    const PictureHeader header = readPictureHeader(fd, path);
    close(fd);
    const int width = static_cast<int>(header.size.width);
    const int height = static_cast<int>(header.size.height);
    if (width <= 0 || height <= 0)
        return 0;
    return shownReduction(width, height, shownTurn(header.orientation, orientation, width, height));
}

// True when the scans before the first AC scan were read (libjpeg keeps the whole picture's
// coefficients for them, as it would for every scan).
bool decodeDcScans(FILE* file)
{
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = jpegFailed;
    errors.pub.emit_message = jpegSilent;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    const bool progressive = cinfo.progressive_mode;
    cinfo.buffered_image = TRUE;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    jpeg_start_decompress(&cinfo);
    int got = JPEG_ROW_COMPLETED;
    while (progressive && got != JPEG_REACHED_EOI && got != JPEG_SUSPENDED && !(got == JPEG_REACHED_SOS && cinfo.Ss != 0))
        got = jpeg_consume_input(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return progressive;
}

bool gifStart(void*, const GifFrame&)
{
    return true;
}

void gifRow(void*, int, const Uint8*) {}

bool decodeGif(FILE* file)
{
    return readGifRows(fileno(file), GifRowSink{nullptr, gifStart, gifRow}) == GifRows::decoded;
}

enum class Kind { jpeg, png, gif, other };

// By how the file starts.
Kind kindOf(const char* path)
{
    unsigned char start[4] = {};
    FILE* file = fopen(path, "rb");
    const bool read = file && fread(start, 1, 4, file) == 4;
    if (file)
        fclose(file);
    if (read && start[0] == 0xFF && start[1] == 0xD8)
        return Kind::jpeg;
    if (read && start[0] == 'G' && start[1] == 'I' && start[2] == 'F')
        return Kind::gif;
    return read && start[0] == 0x89 && start[1] == 'P' && start[2] == 'N' && start[3] == 'G' ? Kind::png : Kind::other;
}

bool decodeWhole(const char* path)
{
    SDL_Surface* decoded = IMG_Load(path);
    SDL_FreeSurface(decoded);
    return decoded != nullptr;
}

// reduction 0: a JPEG's DC scans alone.
__attribute__((noinline)) bool countedLoad(Kind kind, const char* path, int reduction)
{
    if (kind == Kind::other)
        return decodeWhole(path);
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    const bool done = kind == Kind::jpeg ? (reduction == 0 ? decodeDcScans(file) : decodeJpeg(file, reduction))
                      : kind == Kind::gif ? decodeGif(file)
                                          : decodePng(file);
    fclose(file);
    return done;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool dc = argc > 1 && std::string(argv[1]) == "--dc";
    if (argc < 2 + dc || argc > 3 + dc) {
        fprintf(stderr, "usage: floor_count [--dc] FILE [ORIENTATION, default 2]\n");
        return 1;
    }
    const char* path = argv[1 + dc];
    const Kind kind = kindOf(path);
    const int reduction = kind == Kind::jpeg ? chosenReduction(path, argc == 3 + dc ? atoi(argv[2 + dc]) : 2) : 1;
    if (reduction == 0 || (dc && kind != Kind::jpeg)) {
        fprintf(stderr, "floor_count: no JPEG size in %s\n", path);
        return 1;
    }
    countMark();
    const bool done = countedLoad(kind, path, dc ? 0 : reduction);
    countMark();
    if (!done) {
        fprintf(stderr, "floor_count: %s did not decode%s\n", path, dc ? " (not progressive?)" : "");
        return 1;
    }
    if (dc)
        printf("dc\n");
    else
        printf("%d\n", reduction);
    return 0;
}
