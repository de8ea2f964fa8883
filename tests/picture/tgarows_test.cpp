// TGA rows: an uncompressed 24-bit TGA's rows as IMG_Load's surface holds them, cut ones
// included, and every other TGA left to IMG_Load.
#include "testsupport.h"
#include "tgarows.h"

#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct Rows {
    int width = 0;
    std::string rgb;  // the picture's rows, top first
};

bool start(void* context, int width, int height)
{
    Rows* r = static_cast<Rows*>(context);
    r->width = width;
    r->rgb.assign(3 * size_t(width) * size_t(height), '?');
    return true;
}

void row(void* context, int y, const Uint8* rgb)
{
    Rows* r = static_cast<Rows*>(context);
    r->rgb.replace(3 * size_t(y) * size_t(r->width), 3 * size_t(r->width), reinterpret_cast<const char*>(rgb),
                   3 * size_t(r->width));
}

struct Tga {
    int width, height;
    int type = 2, bits = 24, flags = 0;
    int info = 0, colourMapEntries = 0;
};

std::string tgaFile(const Tga& t)
{
    std::string out{char(t.info), char(t.colourMapEntries ? 1 : 0), char(t.type), 0, 0,
                    char(t.colourMapEntries), char(t.colourMapEntries >> 8), char(t.colourMapEntries ? 24 : 0),
                    0, 0, 0, 0, char(t.width), char(t.width >> 8), char(t.height), char(t.height >> 8),
                    char(t.bits), char(t.flags)};
    for (int i = 0; i < t.info + 3 * t.colourMapEntries + t.width * t.height * t.bits / 8; ++i)
        out += char(rand());
    return out;
}

std::string imgLoadRgb(const std::string& file)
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
    SDL_FreeSurface(s);
    return rgb;
}

RgbRows readFile(const std::string& file, Rows* r)
{
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const RgbRows result = readTgaRows(fd, RgbRowSink{r, start, nullptr, row});
    close(fd);
    return result;
}

}  // namespace

TEST(TgaRows, MatchImgLoadOrAreLeftToIt)
{
    TempDir t;
    srand(14);
    const std::string whole = tgaFile(Tga{37, 23});
    const Tga rle{9, 9, 10}, grey{9, 9, 3, 8}, alpha{9, 9, 2, 32}, mirrored{9, 9, 2, 24, 0x10};
    const std::pair<const char*, std::string> cases[] = {
        {"bottom up", whole},
        {"top down", tgaFile(Tga{41, 19, 2, 24, 0x20})},
        {"an info field and a colour map", tgaFile(Tga{13, 11, 2, 24, 0, 17, 5})},
        {"cut: black after", whole.substr(0, whole.size() / 2 + 1)},
        {"no pixels", whole.substr(0, 18)},
        {"run-length coded", tgaFile(rle)},
        {"grey", tgaFile(grey)},
        {"32 bits", tgaFile(alpha)},
        {"right to left", tgaFile(mirrored)},
        {"not a TGA", "P6 1 1 255\nabc"},
    };
    for (const auto& [what, bytes] : cases) {
        const std::string file = t.write("p.tga", bytes);
        Rows r;
        const RgbRows result = readFile(file, &r);
        const bool plain = bytes.size() >= 18 && bytes[2] == 2 && bytes[16] == 24 && (bytes[17] & 0xD0) == 0;
        EXPECT_EQ(result, plain ? RgbRows::decoded : RgbRows::declined) << what;
        EXPECT_TRUE(result != RgbRows::decoded || r.rgb == imgLoadRgb(file)) << what;
    }
}

TEST(TgaRows, CutAnywhereMatchesImgLoad)
{
    TempDir t;
    srand(17);
    const std::string whole = tgaFile(Tga{5, 3, 2, 24, 0x20, 3, 2});
    for (size_t length = 0; length <= whole.size(); ++length) {
        const std::string file = t.write("p.tga", whole.substr(0, length));
        Rows r;
        const RgbRows result = readFile(file, &r);
        if (result != RgbRows::declined) {
            EXPECT_EQ(result == RgbRows::decoded ? r.rgb : std::string(), imgLoadRgb(file)) << length;
        }
    }
}
