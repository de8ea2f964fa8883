// Row-by-row JPEG decoding through libjpeg's scanline interface.
#include "jpegrows.h"

#include "progressivejpeg.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <jpeglib.h>
// After jpeglib.h: the colour converter's hook, so that rows the caller reads only in part
// are converted only in part.
#include <jpegint.h>
#include <unistd.h>

namespace {

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf escape;
};

void escapeOnError(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->escape, 1);
}

void silent(j_common_ptr) {}

// Fed as SDL_image feeds libjpeg: past the end of the file it sees an end-of-image marker,
// so a cut picture decodes with its missing rows as libjpeg fills them, as IMG_Load shows it.
struct FileSource {
    jpeg_source_mgr pub;
    int fd;
    off_t at;  // read by pread from here: the descriptor's own offset is left alone
    long long start;  // where buffer[0] lies in what libjpeg is fed, the end markers counted
    size_t count;     // bytes in buffer
    JOCTET buffer[4096];
};

// Where libjpeg's next byte lies in what it is fed.
long long fedPosition(const FileSource* src)
{
    return src->start + (src->pub.next_input_byte ? src->pub.next_input_byte - src->buffer : 0);
}

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo)
{
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    const ssize_t got = pread(src->fd, src->buffer, sizeof src->buffer, src->at);
    size_t count = got > 0 ? static_cast<size_t>(got) : 0;
    src->at += static_cast<off_t>(count);
    src->start += static_cast<long long>(src->count);
    if (count == 0) {
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        count = 2;
    }
    src->count = count;
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count)
{
    FileSource* src = reinterpret_cast<FileSource*>(cinfo->src);
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fillInput(cinfo);
    }
    if (count > 0) {
        src->pub.next_input_byte += count;
        src->pub.bytes_in_buffer -= static_cast<size_t>(count);
    }
}

void attach(jpeg_decompress_struct* cinfo, FileSource* src, int fd)
{
    src->fd = fd;
    src->at = 0;
    src->start = 0;
    src->count = 0;
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInput;
    src->pub.skip_input_data = skipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    cinfo->src = &src->pub;
}

// The reduction reduce asks for a picture of libjpeg's declared size (1: none).
unsigned reductionFor(const jpeg_decompress_struct* cinfo, const JpegRowSink& sink)
{
    const int asked = sink.reduce ? sink.reduce(sink.context, static_cast<int>(cinfo->image_width),
                                                static_cast<int>(cinfo->image_height))
                                  : 1;
    return asked == 2 || asked == 4 || asked == 8 ? static_cast<unsigned>(asked) : 1;
}

// Picked pixels converted exactly as libjpeg's own converter would convert them (jdcolor.c's
// tables and rounding), for the two conversions written here: YCbCr and grey to RGB.
class PixelPicker {
public:
    // False when libjpeg converts cinfo's picture some other way.
    bool takes(const jpeg_decompress_struct* cinfo)
    {
        if (cinfo->out_color_space != JCS_RGB || cinfo->out_color_components != 3 || cinfo->quantize_colors)
            return false;
        ycc = cinfo->jpeg_color_space == JCS_YCbCr && cinfo->num_components == 3;
        return ycc || (cinfo->jpeg_color_space == JCS_GRAYSCALE && cinfo->num_components == 1);
    }

    // The pixels wanted.picked of row `row` of the upsampled components input, into out. Only
    // for a picture takes said yes to.
    void convert(const jpeg_decompress_struct* cinfo, JSAMPIMAGE input, JDIMENSION row, JSAMPROW out,
                 const JpegPixels& wanted)
    {
        const JSAMPLE* luma = input[0][row];
        const int* picked = wanted.picked;
        const int* end = picked + wanted.count;
        if (!ycc) {
            for (; picked != end; ++picked) {
                JSAMPLE* p = out + 3 * *picked;
                p[0] = p[1] = p[2] = luma[*picked];
            }
            return;
        }
        if (!tablesMade)  // at the first pick: a picture that never picks does without them
            makeTables();
        const JSAMPLE *cb = input[1][row], *cr = input[2][row];
        const JSAMPLE* limit = cinfo->sample_range_limit;
        for (; picked != end; ++picked) {
            const int x = *picked, y = luma[x], b = cb[x], r = cr[x];
            JSAMPLE* p = out + 3 * x;
            p[0] = limit[y + redFromCr[r]];
            p[1] = limit[y + ((greenFromCb[b] + greenFromCr[r]) >> 16)];
            p[2] = limit[y + blueFromCb[b]];
        }
    }

private:
    void makeTables()
    {
        const int32_t half = 1 << 15;
        for (int i = 0; i < 256; ++i) {
            const int32_t x = i - 128;
            redFromCr[i] = (91881 * x + half) >> 16;  // 1.402 in 16.16, rounded as libjpeg does
            blueFromCb[i] = (116130 * x + half) >> 16;  // 1.772
            greenFromCr[i] = -46802 * x;  // 0.71414
            greenFromCb[i] = -22554 * x + half;  // 0.34414
        }
        tablesMade = true;
    }

    bool ycc = false;
    bool tablesMade = false;
    int32_t redFromCr[256], blueFromCb[256], greenFromCr[256], greenFromCb[256];
};

// libjpeg's own colour converter, the sink that says which pixels of each row it needs, and
// the picker where it can convert them.
struct Narrowing {
    void (*convert)(j_decompress_ptr, JSAMPIMAGE, JDIMENSION, JSAMPARRAY, int);
    const JpegRowSink* sink;
    bool picks;  // the picker takes this picture
    PixelPicker picker;
};

// The converter takes its row's length from output_width, so a narrower one converts the
// leftmost pixels alone, exactly as it would convert them in the whole row. Converting is
// a good part of the decode, and the filter reads most rows only at their start, or (turned)
// only at the rows it samples.
void convertNarrowed(j_decompress_ptr cinfo, JSAMPIMAGE input, JDIMENSION inputRow, JSAMPARRAY output, int rows)
{
    Narrowing* narrowing = static_cast<Narrowing*>(cinfo->client_data);
    if (rows != 1) {
        narrowing->convert(cinfo, input, inputRow, output, rows);
        return;
    }
    const JDIMENSION width = cinfo->output_width;
    const JpegRowSink* sink = narrowing->sink;
    const JpegPixels wanted = sink->pixels(sink->context, static_cast<int>(cinfo->output_scanline));
    const bool pick = wanted.count > 0 && narrowing->picks;
    const int leading = wanted.count > 0 && !pick ? static_cast<int>(width) : wanted.leading;
    if (leading > 0 || !pick) {
        cinfo->output_width = leading < 1 ? 1 : static_cast<JDIMENSION>(leading) < width ? JDIMENSION(leading) : width;
        narrowing->convert(cinfo, input, inputRow, output, rows);
        cinfo->output_width = width;
    }
    if (pick)
        narrowing->picker.convert(cinfo, input, inputRow, output[0], wanted);
}

// libjpeg's rows into sink, started.
void libjpegRows(jpeg_decompress_struct* cinfo, const JpegRowSink& sink)
{
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                 cinfo->output_width * 3, 1);
    jpeg_start_decompress(cinfo);
    Narrowing narrowing{cinfo->cconvert->color_convert, &sink, false, PixelPicker()};
    if (sink.pixels) {
        narrowing.picks = narrowing.picker.takes(cinfo);
        cinfo->client_data = &narrowing;
        cinfo->cconvert->color_convert = convertNarrowed;
    }
    bool wanted = true;
    while (cinfo->output_scanline < cinfo->output_height) {
        const int y = static_cast<int>(cinfo->output_scanline);
        jpeg_read_scanlines(cinfo, row, 1);
        wanted = wanted && sink.row(sink.context, y, row[0]);
    }
    jpeg_finish_decompress(cinfo);
}

// Decodes every row into sink once the header is read, the first scan's data at byte `data`.
// A progressive picture decoded reduced goes to the progressive reader, which holds a few rows
// of its coefficients where libjpeg would hold them all; libjpeg takes what that declines.
JpegRows decodeRows(jpeg_decompress_struct* cinfo, int fd, long long data, const JpegRowSink& sink)
{
    // SDL_image's settings for every picture it does not read as CMYK.
    cinfo->out_color_space = JCS_RGB;
    cinfo->quantize_colors = FALSE;
    cinfo->scale_num = 1;
    cinfo->scale_denom = reductionFor(cinfo, sink);
    jpeg_calc_output_dimensions(cinfo);
    if (!sink.start(sink.context, static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height)))
        return JpegRows::declined;
    const ProgressiveRows progressive = cinfo->progressive_mode && cinfo->scale_denom > 1
                                            ? readProgressiveRows(fd, cinfo, data, sink)
                                            : ProgressiveRows::declined;
    if (progressive == ProgressiveRows::declined)
        libjpegRows(cinfo, sink);
    return progressive == ProgressiveRows::failed ? JpegRows::failed : JpegRows::decoded;
}

// Everything that must survive the error jump lives in the caller's frame or libjpeg's pools.
JpegRows decode(jpeg_decompress_struct* cinfo, FileSource* src, int fd, const JpegRowSink& sink)
{
    ErrorManager errors;
    cinfo->err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = escapeOnError;
    errors.pub.output_message = silent;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(cinfo);
        return JpegRows::failed;
    }
    jpeg_create_decompress(cinfo);
    attach(cinfo, src, fd);
    jpeg_read_header(cinfo, TRUE);
    const JpegRows rows = cinfo->num_components != 4 ? decodeRows(cinfo, fd, fedPosition(src), sink) : JpegRows::declined;
    jpeg_destroy_decompress(cinfo);
    return rows;
}

}  // namespace

JpegRows readJpegRows(int fd, const JpegRowSink& sink)
{
    jpeg_decompress_struct cinfo;
    FileSource src;
    return decode(&cinfo, &src, fd, sink);
}
