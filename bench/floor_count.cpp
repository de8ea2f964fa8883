// The decoding libraries' own cost of a picture, the floor the shown path is counted against
// (arm_picture_cost.sh, count_picture.sh): for a JPEG, libjpeg decoding to RGB at the
// reduction the slideshow would choose for the picture, every row read into one row buffer;
// for a PNG, libpng reading every row with no transformation. Nothing is converted, kept or
// scaled. Prints the reduction used (1 for a PNG). With --dc, a progressive JPEG's leading DC
// scans alone, as libjpeg decodes them (buffered-image mode, stopped at the first AC scan): the
// entropy decoding that no decode at 1/8 can avoid; prints "dc".
#include "countmark.h"
#include "pictureheader.h"
#include "picturegeometry.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <jpeglib.h>
#include <png.h>
#include <string>
#include <unistd.h>
#include <vector>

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
    const int passes = png_set_interlace_handling(png);
    buffer.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, buffer.data(), nullptr);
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

// True for a file that starts as a JPEG does; any other is read as a PNG.
bool startsAsJpeg(const char* path)
{
    unsigned char start[2] = {};
    FILE* file = fopen(path, "rb");
    const bool read = file && fread(start, 1, 2, file) == 2;
    if (file)
        fclose(file);
    return read && start[0] == 0xFF && start[1] == 0xD8;
}

// reduction 0: the DC scans alone.
__attribute__((noinline)) bool countedLoad(bool jpeg, const char* path, int reduction)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    const bool done = !jpeg ? decodePng(file) : reduction == 0 ? decodeDcScans(file) : decodeJpeg(file, reduction);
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
    const bool jpeg = startsAsJpeg(path);
    const int reduction = jpeg ? chosenReduction(path, argc == 3 + dc ? atoi(argv[2 + dc]) : 2) : 1;
    if (reduction == 0 || (dc && !jpeg)) {
        fprintf(stderr, "floor_count: no JPEG size in %s\n", path);
        return 1;
    }
    countMark();
    const bool done = countedLoad(jpeg, path, dc ? 0 : reduction);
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
