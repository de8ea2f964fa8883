// dova-preview end to end: two pictures in, one BMP per pass out, read back by pixels.
#include "../support/runprogram.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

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

// A folder with a red old picture and a blue new one; the frames written there are read back.
class Preview : public testing::Test {
protected:
    Preview()
    {
        char dirTemplate[] = "/tmp/dova-preview-XXXXXX";
        dir = mkdtemp(dirTemplate);
        writePicture(dir + "/old.bmp", 255, 0, 0);
        writePicture(dir + "/new.bmp", 0, 0, 255);
    }
    ~Preview() override
    {
        for (const std::string& file : files)
            unlink((dir + "/" + file).c_str());
        rmdir(dir.c_str());
    }
    // Runs dova-preview on plugin with the clock values; its exit status, its output in *out.
    int run(const std::string& plugin, std::vector<std::string> values, std::string* out = nullptr,
            ProgramErrors errors = ProgramErrors::shown)
    {
        std::vector<std::string> argv{DOVA_PREVIEW, plugin, dir + "/old.bmp", dir + "/new.bmp",
                                      dir + "/out"};
        argv.insert(argv.end(), values.begin(), values.end());
        return runProgram(argv, out, errors);
    }
    // The frame of one pass, or null; removed with the folder.
    SDL_Surface* frame(const std::string& name)
    {
        files.push_back(name);
        return SDL_LoadBMP((dir + "/" + name).c_str());
    }

    std::string dir;
    std::vector<std::string> files{"old.bmp", "new.bmp"};
};

} // namespace

TEST_F(Preview, WritesTheScreenAfterEachPass)
{
    ASSERT_EQ(run(DOVA_PLUGIN_DIR "/wipe_l2r.so", {"0", "100"}), 0);
    SDL_Surface* before = frame("out-01-0.bmp");
    SDL_Surface* after = frame("out-02-100.bmp");
    ASSERT_TRUE(before && after);
    EXPECT_GE(colorOf(before, 0, 120).r, 240);
    EXPECT_GE(colorOf(after, 99, 120).b, 240);
    EXPECT_EQ(colorOf(after, 99, 120).r, 0);
    EXPECT_GE(colorOf(after, 100, 120).r, 240);
    EXPECT_EQ(colorOf(after, 100, 120).b, 0);
    SDL_FreeSurface(before);
    SDL_FreeSurface(after);

    EXPECT_EQ(run(dir + "/none.so", {"1"}, nullptr, ProgramErrors::hidden), 1);
}

// The example of docs/plugins.md, written in C, binds the clock and abort test by their C names.
TEST_F(Preview, RunsTheReadmeExampleWrittenInC)
{
    std::string out;
    ASSERT_EQ(run(DOVA_TEST_PLUGIN_DIR "/fx_readme.so", {"0", "160", "320"}, &out), 0);
    EXPECT_EQ(out.substr(0, out.find('\n')), "My wipe");
    SDL_Surface* start = frame("out-01-0.bmp");
    SDL_Surface* half = frame("out-02-160.bmp");
    SDL_Surface* end = frame("out-03-320.bmp");
    ASSERT_TRUE(start && half && end);
    EXPECT_GE(colorOf(start, 0, 120).r, 240);
    EXPECT_GE(colorOf(half, 159, 239).b, 240);
    EXPECT_GE(colorOf(half, 160, 0).r, 240);
    EXPECT_GE(colorOf(end, 319, 120).b, 240);
    SDL_FreeSurface(start);
    SDL_FreeSurface(half);
    SDL_FreeSurface(end);
}
