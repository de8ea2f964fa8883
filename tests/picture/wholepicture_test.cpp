// SDL_image's whole-picture decode over a descriptor: the same picture IMG_Load makes of the
// file by its name, from the file's start wherever the descriptor stood, silently, and the
// descriptor left to its owner.
#include "testpictures.h"
#include "wholepicture.h"

#include <SDL_image.h>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// An uncompressed 24-bit TGA, top row first: a format SDL_image knows only by its name.
std::string tga(int w, int h)
{
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(w);
    out[13] = char(w >> 8);
    out[14] = char(h);
    out[15] = char(h >> 8);
    out[16] = 24;
    out[17] = 0x20;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out += {char(x * 9), char(y * 13), char(x * y)};
    return out;
}

bool samePicture(SDL_Surface* a, SDL_Surface* b)
{
    if (!a || !b)
        return a == b;
    if (a->w != b->w || a->h != b->h || a->format->BitsPerPixel != b->format->BitsPerPixel)
        return false;
    for (int y = 0; y < a->h; ++y)
        if (memcmp(static_cast<Uint8*>(a->pixels) + y * a->pitch, static_cast<Uint8*>(b->pixels) + y * b->pitch,
                   size_t(a->w) * a->format->BytesPerPixel) != 0)
            return false;
    return true;
}

}  // namespace

TEST(DecodePicture, MakesWhatImgLoadMakesOfTheFileByItsNameAndPrintsNothing)
{
    TempDir t;
    std::string rgb;
    for (int i = 0; i < 9 * 6 * 3; ++i)
        rgb += char(i * 37);
    const std::string png = ::png(9, 6, 2, rgb, "");
    // A text chunk whose check sum is wrong: libpng warns on standard error, and decodes.
    std::string text = pngChunk("tEXt", std::string("a\0b", 3));
    text[text.size() - 1] ^= 1;
    const std::string warned = png.substr(0, 33) + text + png.substr(33);
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes;
    };
    const Case cases[] = {
        {"a.bmp", bmp(7, 5), true},
        {"a.png", png, true},
        {"a.tga", tga(6, 4), true},
        {"A.TGA", tga(6, 4), true},
        {"tga.jpg", tga(6, 4), false},   // no magic, and not named as one
        {"png.jpg", png, true},          // the magic decides
        {"noextension", png, true},
        {"warned.png", warned, true},
        {"cut.png", png.substr(0, png.size() - 20), false},
        {"garbage.gif", "not a picture", false},
    };
    for (const Case& c : cases) {
        const std::string file = t.write(c.name, c.bytes);
        testing::internal::CaptureStderr();
        SDL_Surface* want = IMG_Load(file.c_str());
        testing::internal::GetCapturedStderr();
        const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        lseek(fd, 0, SEEK_END);  // as a header read leaves it
        testing::internal::CaptureStderr();
        SDL_Surface* got = decodePicture(fd, file);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_EQ(got != nullptr, c.decodes) << c.name;
        EXPECT_TRUE(samePicture(got, want)) << c.name;
        // Still the caller's, and still readable from its start.
        char first = 0;
        EXPECT_EQ(pread(fd, &first, 1, 0), 1) << c.name;
        EXPECT_EQ(close(fd), 0) << c.name;
        SDL_FreeSurface(got);
        SDL_FreeSurface(want);
    }
}
