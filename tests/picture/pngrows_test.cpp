// PNG rows: each row, its format, palette and colour key as IMG_Load's surface has them.
#include "pngrows.h"
#include "testpictures.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

struct PngCase {
    const char* name;
    int colourType;
    int bitDepth;
    int trnsKind;  // 0 none; palette: 1 one clear entry, 2 two clear, 3 translucent; others: a colour
    bool interlaced;
};

// A w x h PNG of random samples written by libpng, palette of 16 entries where there is one.
std::string writePng(const TempDir& t, const PngCase& c, int w, int h)
{
    const std::string path = t.path() + "/" + c.name + ".png";
    FILE* out = fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, out);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), c.bitDepth, c.colourType,
                 c.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int entries = c.colourType == PNG_COLOR_TYPE_PALETTE ? 1 << std::min(c.bitDepth, 4) : 0;
    std::vector<png_color> palette(size_t(entries > 0 ? entries : 1));
    for (png_color& p : palette)
        p = png_color{png_byte(rand()), png_byte(rand()), png_byte(rand())};
    if (entries)
        png_set_PLTE(png, info, palette.data(), entries);
    const unsigned maxSample = (1u << c.bitDepth) - 1;
    png_byte alpha[4] = {255, 0, 255, 255};
    if (c.trnsKind == 2)
        alpha[2] = 0;
    if (c.trnsKind == 3)
        alpha[3] = 128;
    png_color_16 key{0, png_uint_16(1 & maxSample), png_uint_16(2 & maxSample), png_uint_16(3 & maxSample),
                     png_uint_16(1 & maxSample)};
    if (c.trnsKind)
        png_set_tRNS(png, info, alpha, 4, &key);
    png_write_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_byte> row(rowBytes);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        srand(unsigned(w * 31 + h));
        for (int y = 0; y < h; ++y) {
            for (png_byte& b : row)
                b = png_byte(rand() % 5 == 0 ? 0 : rand());  // zeros hit the key colour now and then
            if (entries && c.bitDepth == 8)
                for (png_byte& b : row)
                    b = png_byte(b % entries);
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    fclose(out);
    return path;
}

// Every colour type at every depth, with and without tRNS of each kind.
const PngCase pngCases[] = {
    {"grey1", PNG_COLOR_TYPE_GRAY, 1, 0, false},     {"grey2", PNG_COLOR_TYPE_GRAY, 2, 0, false},
    {"grey4", PNG_COLOR_TYPE_GRAY, 4, 0, false},     {"grey8", PNG_COLOR_TYPE_GRAY, 8, 0, false},
    {"grey16", PNG_COLOR_TYPE_GRAY, 16, 0, false},   {"grey4key", PNG_COLOR_TYPE_GRAY, 4, 1, false},
    {"grey8key", PNG_COLOR_TYPE_GRAY, 8, 1, false},  {"grey16key", PNG_COLOR_TYPE_GRAY, 16, 1, false},
    {"rgb8", PNG_COLOR_TYPE_RGB, 8, 0, false},       {"rgb16", PNG_COLOR_TYPE_RGB, 16, 0, false},
    {"rgb8key", PNG_COLOR_TYPE_RGB, 8, 1, false},    {"rgb16key", PNG_COLOR_TYPE_RGB, 16, 1, false},
    {"pal1", PNG_COLOR_TYPE_PALETTE, 1, 0, false},   {"pal2", PNG_COLOR_TYPE_PALETTE, 2, 0, false},
    {"pal4", PNG_COLOR_TYPE_PALETTE, 4, 0, false},   {"pal8", PNG_COLOR_TYPE_PALETTE, 8, 0, false},
    {"pal8key", PNG_COLOR_TYPE_PALETTE, 8, 1, false}, {"pal2key", PNG_COLOR_TYPE_PALETTE, 2, 1, false},
    {"pal8twokeys", PNG_COLOR_TYPE_PALETTE, 8, 2, false},
    {"pal8translucent", PNG_COLOR_TYPE_PALETTE, 8, 3, false},
    {"greyalpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 0, false},
    {"greyalpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 0, false},
    {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, false}, {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, 0, false},
};

struct Recorded {
    SDL_Surface* image;  // IMG_Load's surface, the reference
    int rows;
    int differing;
    std::string formatFault;
    std::vector<bool> seen;  // an interlaced picture's rows so far; empty for the others
};

bool sameColours(const SDL_Palette* a, const SDL_Palette* b)
{
    if (!a || !b)
        return a == b;
    if (a->ncolors != b->ncolors)
        return false;
    for (int i = 0; i < a->ncolors; ++i)
        if (a->colors[i].r != b->colors[i].r || a->colors[i].g != b->colors[i].g || a->colors[i].b != b->colors[i].b)
            return false;
    return true;
}

bool startRows(void* context, SDL_Surface* row, int height)
{
    Recorded* r = static_cast<Recorded*>(context);
    const SDL_PixelFormat* a = row->format;
    const SDL_PixelFormat* b = r->image->format;
    const Uint32 flags = SDL_SRCCOLORKEY | SDL_SRCALPHA;
    if (row->w != r->image->w || height != r->image->h)
        r->formatFault = "size";
    else if (a->BitsPerPixel != b->BitsPerPixel || a->Rmask != b->Rmask || a->Gmask != b->Gmask
             || a->Bmask != b->Bmask || a->Amask != b->Amask)
        r->formatFault = "masks";
    else if ((row->flags & flags) != (r->image->flags & flags) || a->colorkey != b->colorkey || a->alpha != b->alpha)
        r->formatFault = "key or alpha";
    else if (!sameColours(a->palette, b->palette))
        r->formatFault = "palette";
    return true;
}

// Rows in order, or for an interlaced picture each once in any order.
bool takeRow(void* context, int y, SDL_Surface* row)
{
    Recorded* r = static_cast<Recorded*>(context);
    const size_t bytes = size_t(row->w) * row->format->BytesPerPixel;
    const bool interlaced = !r->seen.empty();
    const bool placed = interlaced ? y >= 0 && y < r->image->h && !r->seen[size_t(y)] : y == r->rows;
    r->differing += !placed
                    || memcmp(row->pixels, static_cast<Uint8*>(r->image->pixels) + y * r->image->pitch, bytes) != 0;
    if (interlaced && placed)
        r->seen[size_t(y)] = true;
    ++r->rows;
    return true;
}

PngRows readFile(const std::string& path, const PngRowSink& sink)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const PngRows result = readPngRows(fd, sink);
    close(fd);
    return result;
}

}  // namespace

TEST(PngRows, EveryRowFormatPaletteAndKeyAsImgLoadGivesThem)
{
    TempDir t;
    for (PngCase c : pngCases)
        for (bool interlaced : {false, true})
        for (const auto& size : {std::make_pair(1, 1), std::make_pair(13, 7), std::make_pair(257, 33), std::make_pair(2, 9)}) {
            c.interlaced = interlaced;
            const std::string what = std::string(c.name) + (interlaced ? " interlaced " : " ") + std::to_string(size.first);
            const std::string path = writePng(t, c, size.first, size.second);
            Recorded r{IMG_Load(path.c_str()), 0, 0, "", std::vector<bool>(interlaced ? size_t(size.second) : 0)};
            ASSERT_NE(r.image, nullptr) << what;
            EXPECT_EQ(readFile(path, PngRowSink{&r, startRows, takeRow, nullptr}), PngRows::decoded) << what;
            EXPECT_EQ(r.formatFault, "") << what;
            EXPECT_EQ(r.rows, size.second) << what;
            EXPECT_EQ(r.differing, 0) << what;
            SDL_FreeSurface(r.image);
        }
}

TEST(PngRows, OthersAndBrokenFilesAreLeftOrRefusedSilently)
{
    TempDir t;
    const std::string interlaced = writePng(t, {"adam7", PNG_COLOR_TYPE_RGB, 8, 0, true}, 40, 30);
    const std::string good = writePng(t, {"good", PNG_COLOR_TYPE_RGB, 8, 0, false}, 40, 30);
    const std::string bytes = fileContents(good);
    std::string corrupt = bytes;
    corrupt[corrupt.size() / 2] ^= 0x55;  // inside the compressed rows: a CRC error
    struct Case {
        std::string file;
        PngRows expected;
    };
    const Case cases[] = {
        {interlaced, PngRows::decoded},
        {t.write("text.png", "not a picture at all"), PngRows::declined},
        {t.write("empty.png", ""), PngRows::declined},
        {t.write("corrupt.png", corrupt), PngRows::failed},
        {t.write("cut.png", bytes.substr(0, bytes.size() / 2)), PngRows::failed},
        {t.write("header.png", bytes.substr(0, 20)), PngRows::failed},
    };
    for (const Case& c : cases) {
        int rows = 0;
        const PngRowSink counting{&rows, [](void*, SDL_Surface*, int) { return true; },
                                  [](void* n, int, SDL_Surface*) { return ++*static_cast<int*>(n) > 0; }, nullptr};
        testing::internal::CaptureStderr();
        EXPECT_EQ(readFile(c.file, counting), c.expected) << c.file;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.file;
        if (c.expected == PngRows::declined) {
            EXPECT_EQ(rows, 0) << c.file;
        }
    }
    // A sink that wants no rows still sees the whole file decoded, so a late fault still fails.
    int rows = 0;
    const PngRowSink stopping{&rows, [](void*, SDL_Surface*, int) { return true; },
                              [](void* n, int, SDL_Surface*) { return ++*static_cast<int*>(n) < 0; }, nullptr};
    EXPECT_EQ(readFile(t.write("late.png", corrupt), stopping), PngRows::failed);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(readFile(t.write("again.png", bytes), PngRowSink{nullptr, [](void*, SDL_Surface*, int) { return false; },
                                                                [](void*, int, SDL_Surface*) { return true; }, nullptr}),
              PngRows::declined);
}

TEST(PngRows, ShownPicturesAreThePlainPathsBitForBit)
{
    TempDir t;
    std::vector<std::string> files;
    for (PngCase c : pngCases) {
        files.push_back(writePng(t, c, 411, 263));
        c.interlaced = true;
        files.push_back(writePng(t, c, 353, 219));
    }
    files.push_back(writePng(t, {"tall", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, false}, 250, 900));
    // Interlaced: narrow (passes without columns), tall (turned on its side), enlarged.
    const PngCase adam7[] = {{"adam7-narrow", PNG_COLOR_TYPE_PALETTE, 4, 1, true},
                             {"adam7-small", PNG_COLOR_TYPE_RGB, 8, 0, true},
                             {"adam7-tall", PNG_COLOR_TYPE_RGB_ALPHA, 8, 0, true},
                             {"adam7-wide", PNG_COLOR_TYPE_GRAY, 8, 1, true},
                             {"adam7-low", PNG_COLOR_TYPE_RGB, 16, 1, true}};
    const std::pair<int, int> sizes[] = {{3, 200}, {3, 2}, {250, 900}, {900, 250}, {700, 90}};
    for (size_t i = 0; i < 5; ++i)
        files.push_back(writePng(t, adam7[i], sizes[i].first, sizes[i].second));
    expectShownAsPlain(files, false);
}

namespace {

std::string be32(uint32_t v)
{
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pngChunk(const char* type, const std::string& data)
{
    const std::string body = std::string(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
    return be32(uint32_t(data.size())) + body + be32(uint32_t(crc));
}

// Deflated zeros: 500 MB in about 500 KB.
std::string deflatedZeros(size_t bytes)
{
    z_stream z{};
    deflateInit(&z, 9);
    const std::vector<Bytef> zeros(1 << 20, 0);
    std::vector<Bytef> out(1 << 16);
    std::string packed;
    for (size_t left = bytes;;) {
        const size_t n = std::min(left, zeros.size());
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = uInt(n);
        left -= n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            status = deflate(&z, flush);
            packed.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
        if (status == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return packed;
}

// This process's peak resident memory in MB, since the last reset.
long peakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return atol(line.c_str() + 6) / 1024;
    return -1;
}

// Peak memory growth in MB of a child that reads path's rows; -1 when they were not all
// decoded (or the peak cannot be reset and read).
long rowsPeakGrowthMb(const std::string& path, int height)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to what is resident now
        const long before = peakMb();
        int rows = 0;
        const PngRowSink counting{&rows, [](void*, SDL_Surface*, int) { return true; },
                                  [](void* n, int, SDL_Surface*) { return ++*static_cast<int*>(n) > 0; }, nullptr};
        const bool whole = readFile(path, counting) == PngRows::decoded && rows == height;
        const long grown = peakMb() - before;
        _exit(whole && before >= 0 ? int(std::min(grown, 250L)) : 255);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) != 255 ? WEXITSTATUS(status) : -1;
}

}  // namespace

// libpng would hold an ancillary chunk whole however large (and inflate a text chunk whole):
// pictures carrying a 30 MB one or a 500 MB text still decode, without taking that memory.
TEST(PngRows, LargeAncillaryChunksAreNotHeldAndTextIsSkipped)
{
    TempDir t;
    const std::string good = writePng(t, {"good", PNG_COLOR_TYPE_RGB, 8, 0, false}, 40, 30);
    const std::string bytes = fileContents(good);
    const size_t afterHeader = 8 + 25;  // the signature and IHDR
    struct Case {
        const char* name;
        std::string chunk;
    };
    const Case cases[] = {
        {"30 MB palette suggestion", pngChunk("sPLT", std::string("p\0\x08", 3) + std::string(30 << 20, '\x01'))},
        {"500 MB of text", pngChunk("zTXt", std::string("Comment\0\0", 9) + deflatedZeros(size_t(500) << 20))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = t.write("big.png", bytes.substr(0, afterHeader) + c.chunk + bytes.substr(afterHeader));
        const long grownMb = rowsPeakGrowthMb(path, 30);
        EXPECT_GE(grownMb, 0);
        EXPECT_LT(grownMb, 20);
    }
}
