// Picture files written for the tests, the plain filter and the shown-equals-plain check.
#include "testpictures.h"

#include "pictureheader.h"
#include "plainshown.h"
#include "scaledimage.h"
#include "screensize.h"
#include "sdltools.h"
#include "shownpicture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <csetjmp>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Paints test pictures into BMP, PNG and JPEG files or bytes, and holds the shown picture to a
// plainly computed one. The writers ask a paint function for each pixel in row order, so a painter
// that draws on rand() repeats only with the same seed and the same order of calls. plainFilter
// walks a scale geometry and hands each source block to plainAverage, which packs its result
// through mapped. These read pixels with pixelAt and so need 16-bit surfaces.
Uint16 mapped(SDL_Surface* s, unsigned r, unsigned g, unsigned b)
{
    return Uint16(SDL_MapRGB(s->format, Uint8(r), Uint8(g), Uint8(b)));
}

struct JpegEscape {
    jpeg_error_mgr pub;
    jmp_buf escape;
};

void escapeJpeg(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegEscape*>(cinfo->err)->escape, 1);
}

void quiet(j_common_ptr) {}

// The decode of decodeJpegReduced into *out; the surface lives in the caller's frame so that
// an error jump cannot lose it.
void decodeReducedInto(jpeg_decompress_struct* cinfo, FILE* in, int reduction, SDL_Surface** out)
{
    jpeg_create_decompress(cinfo);
    jpeg_stdio_src(cinfo, in);
    jpeg_read_header(cinfo, TRUE);
    cinfo->out_color_space = JCS_RGB;
    cinfo->scale_num = 1;
    cinfo->scale_denom = static_cast<unsigned>(reduction);
    jpeg_start_decompress(cinfo);
    *out = SDL_CreateRGBSurface(SDL_SWSURFACE, int(cinfo->output_width), int(cinfo->output_height), 24,
                                0xFF, 0xFF00, 0xFF0000, 0);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = static_cast<Uint8*>((*out)->pixels) + cinfo->output_scanline * (*out)->pitch;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
}

}  // namespace

SDL_Surface* decodeJpegReduced(const std::string& file, int reduction)
{
    FILE* in = fopen(file.c_str(), "rb");
    if (!in)
        return nullptr;
    jpeg_decompress_struct cinfo;
    JpegEscape errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = escapeJpeg;
    errors.pub.output_message = quiet;
    SDL_Surface* decoded = nullptr;
    if (setjmp(errors.escape)) {
        SDL_FreeSurface(decoded);
        decoded = nullptr;
    } else {
        decodeReducedInto(&cinfo, in, reduction, &decoded);
    }
    jpeg_destroy_decompress(&cinfo);
    fclose(in);
    return decoded;
}

SDL_Surface* shownReference(const std::string& file, int orientation, const SDL_PixelFormat* format)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const PictureHeader header = readPictureHeader(fd, file);
    close(fd);
    const int w = int(header.size.width), h = int(header.size.height);
    const PictureTurn turn = shownTurn(header.orientation, orientation, w, h);
    const bool jpeg = file.size() > 4 && file.compare(file.size() - 4, 4, ".jpg") == 0;
    const int reduction = jpeg && w > 0 && h > 0 ? shownReduction(w, h, turn) : 1;
    SDL_Surface* reduced = reduction > 1 ? decodeJpegReduced(file, reduction) : nullptr;
    if (!reduced)
        return loadShownPicturePlain(file, orientation, format);
    SDL_Surface* turned = plainTurned(reduced, turn, format);
    SDL_Surface* shown = turned ? plainShown(turned) : nullptr;
    SDL_FreeSurface(turned);
    SDL_FreeSurface(reduced);
    return shown;
}

// The written filter's average over columns x0..x1, rows y0..y1, with SDL_GetRGB per pixel.
Uint16 plainAverage(SDL_Surface* s, int x0, int y0, int x1, int y1)
{
    // Each channel adds at most 255 per pixel, so the 32-bit sums hold for blocks of up to about
    // 16.8 million pixels.
    unsigned sum[3] = {0, 0, 0}, count = 0;
    for (int y = y1; y >= y0; --y)
        for (int x = x1; x >= x0; --x) {
            Uint8 c[3];
            SDL_GetRGB(pixelAt(s, x, y), s->format, &c[0], &c[1], &c[2]);
            for (int i = 0; i < 3; ++i)
                sum[i] += c[i];
            ++count;
        }
    // An empty block (x0 > x1 or y0 > y1) leaves count at 0; taking the sample at (x1, y1) then
    // avoids a division by zero. The division drops the remainder: a sum of 25 over two pixels
    // gives 12.
    return count ? mapped(s, sum[0] / count, sum[1] / count, sum[2] / count) : pixelAt(s, x1, y1);
}

std::string writeBmp(const TempDir& t, const std::string& name, int w, int h, const Paint& paint)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 24, 0xFF, 0xFF00, 0xFF0000, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const SDL_Color c = paint(x, y);
            // Rows are stepped by pitch, not w * 3, because SDL may pad them.
            Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 3;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
    // No subfolder is made here, so a folder within name must exist already.
    const std::string path = t.path() + "/" + name;
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

std::string bmp(int w, int h)
{
    // BMP rows are padded to a multiple of four bytes: w = 5 needs 15 bytes and takes (15 + 3) &
    // ~3 = 16.
    const int row = (w * 3 + 3) & ~3;
    // The 54 bytes are the 14-byte file header and the 40-byte info header. Zero filling also sets
    // the row padding and the fields not written below, such as compression (none).
    std::string out(54 + row * h, '\0');
    auto put32 = [&](int at, unsigned v) {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<char>(v >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<unsigned>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(w));
    put32(22, static_cast<unsigned>(h));
    // One plane of 24 bits per pixel; both fields are 16 bits wide and their high bytes are
    // already zero.
    out[26] = 1;
    out[28] = 24;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // With a positive height a BMP stores its bottom row first: for h = 3, picture row 0
            // goes to stored row 2.
            char* p = &out[54 + (h - 1 - y) * row + x * 3];
            // The bytes are blue, green, red. They wrap at 256, so blue is 252 at x = 36 and 3 at
            // x = 37.
            p[0] = static_cast<char>(x * 7);
            p[1] = static_cast<char>(y * 5);
            p[2] = static_cast<char>(x + y);
        }
    return out;
}

SDL_Color noise(int, int)
{
    return SDL_Color{Uint8(rand()), Uint8(rand()), Uint8(rand()), 0};
}

SDL_Color roughGradient(int x, int y)
{
    // The gradient wraps too, which puts hard edges between its smooth stretches.
    return SDL_Color{Uint8(x * 7 + (rand() & 31)), Uint8(y * 5 + (rand() & 31)), Uint8((x ^ y) + (rand() & 63)), 0};
}

SDL_Color waves(int x, int y)
{
    // The sine spans 1 to 255 here, so the cast to Uint8 never wraps.
    const auto wave = [](double phase) { return Uint8(128 + 127 * std::sin(phase)); };
    return SDL_Color{wave(x * 0.071 + y * 0.023), wave(y * 0.059 - x * 0.031 + 1), wave((x + y) * 0.043 + 2), 0};
}

std::string png(int w, int h, int colorType, const std::string& rows, const std::string& extra)
{
    std::string raw;
    // The row length comes from rows alone, so h must not be 0 and rows must hold h equal rows
    // that fit w and colorType.
    const size_t rowBytes = rows.size() / size_t(h);
    // Each PNG row starts with its filter type; 0 means the samples are stored unfiltered.
    for (int y = 0; y < h; ++y)
        raw += '\0' + rows.substr(size_t(y) * rowBytes, rowBytes);
    // compressBound is the worst case; compress puts the real length in size, and the resize cuts
    // off the unused tail, which would otherwise end up in IDAT.
    uLongf size = compressBound(uLong(raw.size()));
    std::string packed(size, '\0');
    compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()),
             uLong(raw.size()));
    packed.resize(size);
    // Bit depth 8, the colour type, then zeros for compression, filter method and no interlacing:
    // 4 + 4 + 1 + 1 + 3 = 13 bytes.
    const std::string header = be32(uint32_t(w)) + be32(uint32_t(h)) + char(8) + char(colorType)
                               + std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + extra
           + pngChunk("IDAT", packed) + pngChunk("IEND", "");
}

std::string writeJpeg(const std::string& path, int w, int h, const JpegOptions& options, const JpegPaint& paint)
{
    FILE* out = fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = JDIMENSION(w);
    cinfo.image_height = JDIMENSION(h);
    cinfo.input_components = options.components;
    cinfo.in_color_space = options.components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, options.quality, TRUE);
    if (options.rgbSpace)
        jpeg_set_colorspace(&cinfo, JCS_RGB);
    if (options.sampling > 0) {
        cinfo.comp_info[0].h_samp_factor = options.sampling;
        cinfo.comp_info[0].v_samp_factor = options.verticalSampling > 0 ? options.verticalSampling : options.sampling;
    }
    if (options.progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(w) * size_t(options.components));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            paint(x, y, &row[size_t(x) * size_t(options.components)]);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    fclose(out);
    return path;
}

std::string writeJpeg(const TempDir& t, const std::string& name, int w, int h, JpegKind kind, const Paint& paint)
{
    const bool grey = kind == JpegKind::grey;
    const JpegOptions options{grey ? 1 : 3, kind == JpegKind::progressive, 0, 90, 0};
    return writeJpeg(t.path() + "/" + name, w, h, options, [&](int x, int y, unsigned char* p) {
        const SDL_Color c = paint(x, y);
        p[0] = c.r;
        if (!grey) {
            p[1] = c.g;
            p[2] = c.b;
        }
    });
}

SDL_Surface* plainFilter(SDL_Surface* pic, const ScaleGeometry& g, int columns)
{
    SDL_Surface* out = sdlCreateSurface(columns, g.height, 0);
    int prevY = 0;
    for (int y = 0; y < g.height; ++y) {
        int prevX = 0;
        for (int x = 0; x < columns; ++x) {
            // Positions are 16.16 fixed point. With x0 = y0 = s = 0 and c = 131072 (2.0), output
            // (1, 1) samples source (2, 2).
            const int u = g.x0 + y * g.s + x * g.c, v = g.y0 + y * g.c - x * g.s;
            const int sx = u >> 16, sy = v >> 16;
            Uint16 p = 0;
            // A block runs from the previous sample to this one, both included. In the example
            // above, output (0, 1) averages column 0 over rows 0 to 2, but (1, 1) averages columns
            // 0 to 2 of row 2 alone, since prevY has moved on by then. Samples outside the picture
            // stay 0.
            if (sx >= 0 && sx < pic->w && sy >= 0 && sy < pic->h)
                p = sx - prevX > 0 || sy - prevY > 0
                        ? plainAverage(pic, std::max(prevX, 0), std::max(prevY, 0), sx, sy)
                        : pixelAt(pic, sx, sy);
            putPixel(out, x, y, p);
            // Outside samples are remembered too, so prevX and prevY can be negative; the std::max
            // calls above clip them.
            prevX = sx;
            prevY = sy;
        }
    }
    return out;
}

void expectShownAsPlain(const std::vector<std::string>& files, bool mayFail)
{
    for (const std::string& file : files)
        for (int orientation : {0, 1, 2}) {
            const std::string what = file + " orientation " + std::to_string(orientation);
            SDL_Surface* plain = shownReference(file, orientation, testScreen()->format);
            testing::internal::CaptureStderr();
            SDL_Surface* shown = loadShownPicture(file, orientation, testScreen()->format);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << what;  // cut JPEGs warn
            if (mayFail)
                EXPECT_EQ(shown == nullptr, plain == nullptr) << what;
            else
                EXPECT_TRUE(plain && shown) << what;
            if (shown && plain) {
                EXPECT_LE(shown->w, kScreenWidth) << what;
                expectSamePixels(shown, plain, what);
            }
            SDL_FreeSurface(plain);
            SDL_FreeSurface(shown);
        }
}
