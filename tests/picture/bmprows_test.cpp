// BMP rows: a 24-bit uncompressed BMP's rows as IMG_Load's surface holds them, whatever its
// header's form, and every other BMP left to IMG_Load.
#include "bmprows.h"
#include "testsupport.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct Rows {
    int width = 0, height = 0;
    std::string rgb;  // the picture's rows, top first
    std::vector<int> order;
};

bool start(void* context, int width, int height)
{
    Rows* r = static_cast<Rows*>(context);
    r->width = width;
    r->height = height;
    r->rgb.assign(3 * size_t(width) * size_t(height), '?');
    return true;
}

void row(void* context, int y, const Uint8* rgb)
{
    Rows* r = static_cast<Rows*>(context);
    r->order.push_back(y);
    r->rgb.replace(3 * size_t(y) * size_t(r->width), 3 * size_t(r->width), reinterpret_cast<const char*>(rgb),
                   3 * size_t(r->width));
}

std::string le(uint32_t v, int bytes)
{
    std::string out;
    for (int i = 0; i < bytes; ++i)
        out += char(v >> (8 * i));
    return out;
}

struct Bmp {
    int width, height;  // a negative height: top down
    int headerSize = 40;
    int bits = 24;
    int compression = 0;
    int gap = 0;  // bytes between the headers and the pixels
};

std::string bmpFile(const Bmp& b)
{
    const int h = b.height < 0 ? -b.height : b.height;
    const size_t pitch = (size_t(b.width) * size_t(b.bits) / 8 + 3) & ~size_t(3);
    std::string info = b.headerSize == 12
                           ? le(12, 4) + le(uint32_t(b.width), 2) + le(uint32_t(h), 2) + le(1, 2) + le(uint32_t(b.bits), 2)
                           : le(uint32_t(b.headerSize), 4) + le(uint32_t(b.width), 4) + le(uint32_t(b.height), 4) + le(1, 2)
                                 + le(uint32_t(b.bits), 2) + le(uint32_t(b.compression), 4) + std::string(20, '\0');
    info.resize(size_t(b.headerSize), '\0');
    std::string pixels;
    for (size_t i = 0; i < pitch * size_t(h); ++i)
        pixels += char(rand());
    const size_t offset = 14 + info.size() + size_t(b.gap);
    return "BM" + le(uint32_t(offset + pixels.size()), 4) + le(0, 4) + le(uint32_t(offset), 4) + info
           + std::string(size_t(b.gap), '\x55') + pixels;
}

std::string imgLoadRgb(const std::string& file, int* w, int* h)
{
    SDL_Surface* s = IMG_Load(file.c_str());
    if (!s)
        return std::string();
    std::string rgb;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + 3 * x;
            Uint8 r, g, b;
            SDL_GetRGB(Uint32(p[0] | p[1] << 8 | p[2] << 16), s->format, &r, &g, &b);
            rgb += {char(r), char(g), char(b)};
        }
    *w = s->w;
    *h = s->h;
    SDL_FreeSurface(s);
    return rgb;
}

RgbRows readFile(const std::string& file, Rows* r)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const RgbRows result = readBmpRows(fd, RgbRowSink{r, start, nullptr, row});
    close(fd);
    return result;
}

}  // namespace

TEST(BmpRows, MatchImgLoadWhateverTheHeader)
{
    TempDir t;
    srand(12);
    const std::pair<const char*, Bmp> cases[] = {
        {"bottom up", Bmp{37, 23}},        {"top down", Bmp{41, -19}},  {"one pixel", Bmp{1, 1}},
        {"core header", {Bmp{30, 7, 12}}}, {"long header", Bmp{13, 9, 124}},
        {"64-byte header", Bmp{13, 9, 64}},  {"pixels after a gap", Bmp{22, 6, 40, 24, 0, 37}},
        {"bit fields named", Bmp{22, 6, 40, 24, 3, 12}},
    };
    for (const auto& [what, b] : cases) {
        const std::string file = t.write("p.bmp", bmpFile(b));
        Rows r;
        ASSERT_EQ(readFile(file, &r), b.compression == 0 ? RgbRows::decoded : RgbRows::declined) << what;
        if (b.compression != 0)
            continue;
        int w = 0, h = 0;
        EXPECT_TRUE(r.rgb == imgLoadRgb(file, &w, &h)) << what;
        EXPECT_EQ(r.width, w) << what;
        EXPECT_EQ(r.height, h) << what;
        EXPECT_EQ(r.order.front(), b.height < 0 ? 0 : r.height - 1) << what;  // the file's order
    }
}

TEST(BmpRows, OtherBmpsAreLeftToImgLoadAndCutOnesFail)
{
    TempDir t;
    srand(13);
    const std::string whole = bmpFile(Bmp{37, 23});
    std::string lowest = bmpFile(Bmp{4, 4});
    lowest.replace(22, 4, std::string("\0\0\0\x80", 4));  // a height of -2^31, which cannot be negated
    struct Case {
        const char* what;
        std::string bytes;
        RgbRows expected;
    };
    const Case cases[] = {
        {"cut in its pixels", whole.substr(0, whole.size() - 5), RgbRows::failed},
        {"cut in its header", whole.substr(0, 30), RgbRows::declined},
        {"8 bits", bmpFile(Bmp{16, 4, 40, 8}), RgbRows::declined},
        {"32 bits", bmpFile(Bmp{16, 4, 40, 32}), RgbRows::declined},
        {"run-length coded", bmpFile(Bmp{16, 4, 40, 24, 1}), RgbRows::declined},
        {"wider than a surface", bmpFile(Bmp{16384, 1}), RgbRows::declined},
        {"the lowest height", lowest, RgbRows::declined},
        {"not a BMP", "P6 1 1 255 abc", RgbRows::declined},
    };
    for (const Case& c : cases) {
        const std::string file = t.write("p.bmp", c.bytes);
        Rows r;
        EXPECT_EQ(readFile(file, &r), c.expected) << c.what;
        int w = 0, h = 0;
        EXPECT_TRUE(c.expected != RgbRows::failed || imgLoadRgb(file, &w, &h).empty()) << c.what;
    }
}

TEST(BmpRows, CutAnywhereInThePixelsMatchesImgLoad)
{
    TempDir t;
    srand(16);
    // From the end of the headers: cut in them, SDL_image reads values it never set.
    const std::string whole = bmpFile(Bmp{5, 3});
    for (size_t length = 54; length <= whole.size(); ++length) {
        const std::string file = t.write("p.bmp", whole.substr(0, length));
        Rows r;
        const RgbRows result = readFile(file, &r);
        int w = 0, h = 0;
        const std::string theirs = imgLoadRgb(file, &w, &h);
        if (result != RgbRows::declined) {
            EXPECT_EQ(result == RgbRows::decoded ? r.rgb : std::string(), theirs) << length;
        }
    }
}
