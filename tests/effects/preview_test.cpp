// dova-preview end to end: two pictures in, one BMP per pass out, read back by pixels.
#include "../support/runprogram.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

SDL_Color colorOf(SDL_Surface* s, int x, int y)
{
    SDL_Surface* rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_Rect from{Sint16(x), Sint16(y), 1, 1};
    SDL_BlitSurface(s, &from, rgb, nullptr);
    SDL_Color c{};
    SDL_GetRGB(*static_cast<Uint32*>(rgb->pixels), rgb->format, &c.r, &c.g, &c.b);
    SDL_FreeSurface(rgb);
    return c;
}

void writePicture(const std::string& path, Uint8 r, Uint8 g, Uint8 b)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, r, g, b));
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

} // namespace

TEST(Preview, WritesTheScreenAfterEachPass)
{
    char dirTemplate[] = "/tmp/dova-preview-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    writePicture(dir + "/old.bmp", 255, 0, 0);
    writePicture(dir + "/new.bmp", 0, 0, 255);
    ASSERT_EQ(runProgram({DOVA_PREVIEW, DOVA_PLUGIN_DIR "/wipe_l2r.so", dir + "/old.bmp",
                          dir + "/new.bmp", dir + "/out", "0", "100"}),
              0);

    SDL_Surface* before = SDL_LoadBMP((dir + "/out-01-0.bmp").c_str());
    SDL_Surface* after = SDL_LoadBMP((dir + "/out-02-100.bmp").c_str());
    ASSERT_TRUE(before && after);
    EXPECT_GE(colorOf(before, 0, 120).r, 240);
    EXPECT_GE(colorOf(after, 99, 120).b, 240);
    EXPECT_EQ(colorOf(after, 99, 120).r, 0);
    EXPECT_GE(colorOf(after, 100, 120).r, 240);
    EXPECT_EQ(colorOf(after, 100, 120).b, 0);
    SDL_FreeSurface(before);
    SDL_FreeSurface(after);

    EXPECT_EQ(runProgram({DOVA_PREVIEW, dir + "/none.so", dir + "/old.bmp", dir + "/new.bmp",
                          dir + "/out", "1"},
                         nullptr, ProgramErrors::hidden),
              1);
    for (const char* file : {"old.bmp", "new.bmp", "out-01-0.bmp", "out-02-100.bmp"})
        unlink((dir + "/" + file).c_str());
    rmdir(dir.c_str());
}
