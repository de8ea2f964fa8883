// PNM rows: every row's colours as IMG_Load's surface holds them, over each kind, ascii and
// binary, odd headers and cut files, and no picture wherever IMG_Load gives none.
#include "pnmrows.h"
#include "testsupport.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct Rows {
    int width = 0, height = 0;
    std::string rgb;  // row after row
};

bool start(void* context, int width, int height)
{
    Rows* r = static_cast<Rows*>(context);
    r->width = width;
    r->height = height;
    return true;
}

void row(void* context, int y, const Uint8* rgb)
{
    Rows* r = static_cast<Rows*>(context);
    EXPECT_EQ(size_t(y) * size_t(r->width) * 3, r->rgb.size());
    r->rgb.append(reinterpret_cast<const char*>(rgb), 3 * size_t(r->width));
}

// IMG_Load's surface as red, green, blue: a PPM's bytes, or its palette's colours.
std::string imgLoadRgb(const std::string& file, int* w, int* h)
{
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s)
        return std::string();
    std::string rgb;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
            Uint8 r, g, b;
            SDL_GetRGB(s->format->BytesPerPixel == 3 ? Uint32(p[0] | p[1] << 8 | p[2] << 16) : *p, s->format, &r, &g, &b);
            rgb += {char(r), char(g), char(b)};
        }
    *w = s->w;
    *h = s->h;
    SDL_FreeSurface(s);
    return rgb;
}

void expectAsImgLoad(const std::string& file, const std::string& what)
{
    Rows r;
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const RgbRows result = readPnmRows(fd, RgbRowSink{&r, start, nullptr, row});
    close(fd);
    int w = 0, h = 0;
    const std::string theirs = imgLoadRgb(file, &w, &h);
    ASSERT_EQ(result == RgbRows::decoded, !theirs.empty()) << what;
    if (theirs.empty())
        return;
    EXPECT_EQ(r.width, w) << what;
    EXPECT_EQ(r.height, h) << what;
    EXPECT_TRUE(r.rgb == theirs) << what;
}

std::string binary(int w, int h, int samples)
{
    std::string out;
    for (int i = 0; i < w * h * samples; ++i)
        out += char(rand());
    return out;
}

std::string ascii(int w, int h, int samples, int below)
{
    std::string out;
    for (int i = 0; i < w * h * samples; ++i)
        out += std::to_string(rand() % below) + (i % 7 == 6 ? "\n" : " ");
    return out;
}

}  // namespace

TEST(PnmRows, MatchImgLoadOverEveryKind)
{
    TempDir t;
    srand(8);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"P6", "P6\n37 23\n255\n" + binary(37, 23, 3)},
        {"P6 maxval 100, samples past it", "P6 40 30 100\n" + binary(40, 30, 3)},
        {"P6 1x1", "P6 1 1 255 " + binary(1, 1, 3)},
        {"P5", "P5\n# a comment\n53 17\n255\n" + binary(53, 17, 1)},
        {"P5 maxval 15", "P5 20 20 15\r" + binary(20, 20, 1)},
        {"P4", "P4\n19 11\n" + binary(3, 11, 1)},
        {"P3", "P3\n13 9\n255\n" + ascii(13, 9, 3, 256)},
        {"P3 numbers past a byte, maxval 200", "P3 13 9 200\n" + ascii(13, 9, 3, 1000)},
        {"P2 with comments", "P2\n11 8 # size\n255 #maxval\n" + ascii(11, 8, 1, 256)},
        {"P1", "P1\n9 5\n" + std::string("1 0 1 1 0 0 0 1 1x0 1 0 0 1\n1 1 0 0 0 1 0 1 0 0 1 1 1 1 1 0 1 0 0 0 0 1 0 1 1 1 0 1 0 1 0 1 1 0 0 0 1 0 1 1 1")},
        // Ascii samples end early: the blanks before a missing number read as 0.
        {"P2 cut", "P2 11 8 255\n" + ascii(11, 4, 1, 256)},
        {"P3 cut in a comment", "P3 4 4 255\n1 2 3 #"},
        {"P6 cut", "P6 37 23 255\n" + binary(37, 20, 3)},
        {"P4 cut", "P4 19 11\n" + binary(3, 10, 1)},
        {"P1 cut", "P1 9 5\n1 0 1"},
        {"no height", "P6 37\n"},
        {"maxval 0", "P5 4 4 0\n" + binary(4, 4, 1)},
        {"maxval 256", "P5 4 4 256\n" + binary(4, 4, 1)},
        {"wider than a surface", "P5 16384 1 255\n" + binary(16384, 1, 1)},
        {"taller than a surface", "P5 1 65536 255\n" + binary(1, 65536, 1)},
        {"the widest surface", "P5 16383 2 255\n" + binary(16383, 2, 1)},
        {"letters for digits", "P5 4x 3 255\n" + binary(4, 3, 1)},
    };
    for (const Case& c : cases)
        expectAsImgLoad(t.write("p.pnm", c.bytes), c.what);
    Rows r;
    const int fd = open(t.write("not.pnm", "P7 4 4 255\n").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(readPnmRows(fd, RgbRowSink{&r, start, nullptr, row}), RgbRows::declined);
    close(fd);
}

TEST(PnmRows, DamagedPnmsMatchImgLoad)
{
    TempDir t;
    srand(9);
    const std::string sources[] = {"P6 9 7 255\n" + binary(9, 7, 3), "P3 5 4 200\n" + ascii(5, 4, 3, 256),
                                   "P2 6 5 # grey\n99\n" + ascii(6, 5, 1, 100), "P1 9 5\n" + ascii(9, 5, 1, 2),
                                   "P4 12 3 " + binary(2, 3, 1), "P5 8 8 255 " + binary(8, 8, 1)};
    for (int i = 0; i < 600; ++i) {
        std::string bytes = sources[i % 6];
        const char damage[] = {' ', '\n', '#', '0', '9', 'x', '\0', char(rand())};
        for (int n = 0; n < 1 + i % 3; ++n)
            bytes[size_t(rand()) % bytes.size()] = damage[rand() % 8];
        if (i % 5 == 0)
            bytes.resize(size_t(rand()) % bytes.size());
        expectAsImgLoad(t.write("p.pnm", bytes), "damaged " + std::to_string(i) + ": " + bytes.substr(0, 12));
    }
}
