// dova-preview end to end: two pictures in, PNG frames or one strip of them out, read back by
// pixels and held to the pictures as the show makes and places them.
#include "../support/runprogram.h"
#include "scaledimage.h"

#include <SDL.h>
#include <SDL_image.h>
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

// A w x h 24-bit BMP whose pixel (x, y) is colour(x, y) as 0xRRGGBB.
template <typename Colour>
void writePattern(const std::string& path, int w, int h, Colour colour)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] = colour(x, y);
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
}

void writePicture(const std::string& path, Uint8 r, Uint8 g, Uint8 b)
{
    writePattern(path, 320, 240, [&](int, int) { return Uint32(r << 16 | g << 8 | b); });
}

// The frame the show hands a transition for file: its shown picture, made by the written
// reference, on black at the show's left edge (centred; as wide as the screen: at 0).
SDL_Surface* shownOnBlack(const std::string& file)
{
    SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_Surface* shown = loadShownPicturePlain(file, 0, screen->format);
    if (!shown)
        return nullptr;
    SDL_Surface* frame = SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, screen->format->Rmask,
                                              screen->format->Gmask, screen->format->Bmask, 0);
    SDL_FillRect(frame, nullptr, 0);
    SDL_Rect at{Sint16(shown->w < 320 ? (320 - shown->w) / 2 : 0), 0, 0, 0};
    SDL_BlitSurface(shown, nullptr, frame, &at);
    SDL_FreeSurface(shown);
    return frame;
}

// Pixels of the strip's frame `cell` (2-pixel white borders, 324 columns a frame) in columns
// from..to-1 whose colour is not that of frame's pixel; the strip is 32-bit 0xRRGGBB.
int differing(SDL_Surface* strip, int cell, SDL_Surface* frame, int from, int to)
{
    int count = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = from; x < to; ++x) {
            Uint8 r, g, b;
            SDL_GetRGB(static_cast<Uint16*>(frame->pixels)[y * (frame->pitch / 2) + x],
                       frame->format, &r, &g, &b);
            const Uint32 want = Uint32(r << 16 | g << 8 | b);
            const Uint32 got = static_cast<Uint32*>(strip->pixels)[(y + 2) * (strip->pitch / 4)
                                                                   + 2 + 324 * cell + x];
            count += (got & 0xFFFFFF) != want;
        }
    return count;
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
    // Runs dova-preview with the arguments; its exit status, its output in *out.
    int preview(std::vector<std::string> args, std::string* out = nullptr,
                ProgramErrors errors = ProgramErrors::shown)
    {
        args.insert(args.begin(), DOVA_PREVIEW);
        return runProgram(args, out, errors);
    }
    // Runs it on plugin over old.bmp and new.bmp with the clock values, a file a pass.
    int run(const std::string& plugin, std::vector<std::string> values, std::string* out = nullptr,
            ProgramErrors errors = ProgramErrors::shown)
    {
        std::vector<std::string> args{plugin, dir + "/old.bmp", dir + "/new.bmp", dir + "/out"};
        args.insert(args.end(), values.begin(), values.end());
        return preview(args, out, errors);
    }
    // The file name in the folder, as 32-bit 0xRRGGBB pixels, or null; removed with the folder.
    SDL_Surface* frame(const std::string& name)
    {
        files.push_back(name);
        SDL_Surface* loaded = IMG_Load((dir + "/" + name).c_str());
        if (!loaded)
            return nullptr;
        SDL_Surface* rgb = SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0xFF0000,
                                                0xFF00, 0xFF, 0);
        SDL_BlitSurface(loaded, nullptr, rgb, nullptr);
        SDL_FreeSurface(loaded);
        return rgb;
    }

    std::string dir;
    std::vector<std::string> files{"old.bmp", "new.bmp"};
};

} // namespace

TEST_F(Preview, WritesTheScreenAfterEachPass)
{
    ASSERT_EQ(run(DOVA_PLUGIN_DIR "/wipe_l2r.so", {"0", "100"}), 0);
    SDL_Surface* before = frame("out-01-0.png");
    SDL_Surface* after = frame("out-02-100.png");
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
    SDL_Surface* start = frame("out-01-0.png");
    SDL_Surface* half = frame("out-02-160.png");
    SDL_Surface* end = frame("out-03-320.png");
    ASSERT_TRUE(start && half && end);
    EXPECT_GE(colorOf(start, 0, 120).r, 240);
    EXPECT_GE(colorOf(half, 159, 239).b, 240);
    EXPECT_GE(colorOf(half, 160, 0).r, 240);
    EXPECT_GE(colorOf(end, 319, 120).b, 240);
    SDL_FreeSurface(start);
    SDL_FreeSurface(half);
    SDL_FreeSurface(end);
}

// A wide picture larger than the screen and a tall one smaller, each with detail that the
// scaler's filter averages: the strip's frames hold them exactly as the show's frames would,
// scaled to 240 rows, centred on black; in between, the wipe's columns of each.
TEST_F(Preview, StripShowsThePicturesAsTheShowPlacesThem)
{
    const std::string wide = dir + "/wide.bmp", tall = dir + "/tall.bmp";
    files.insert(files.end(), {"wide.bmp", "tall.bmp"});
    writePattern(wide, 640, 480, [](int x, int y) { return Uint32((x * 7) << 16 ^ (y * 5) << 8 ^ x * y); });
    writePattern(tall, 150, 400, [](int x, int y) { return Uint32((x ^ y) << 16 | (x * 3) << 8 | y); });
    SDL_Surface* oldFrame = shownOnBlack(wide);
    SDL_Surface* newFrame = shownOnBlack(tall);
    ASSERT_TRUE(oldFrame && newFrame);

    std::string out;
    ASSERT_EQ(preview({"--strip", dir + "/strip.png", DOVA_PLUGIN_DIR "/wipe_l2r.so", wide, tall,
                       "0", "160", "320"}, &out), 0);
    EXPECT_EQ(out, "Wipe left to right\n" + dir + "/strip.png\n");
    SDL_Surface* strip = frame("strip.png");
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->w, 3 * 324);
    ASSERT_EQ(strip->h, 244);
    EXPECT_EQ(differing(strip, 0, oldFrame, 0, 320), 0);
    EXPECT_EQ(differing(strip, 1, newFrame, 0, 160), 0);
    EXPECT_EQ(differing(strip, 1, oldFrame, 160, 320), 0);
    EXPECT_EQ(differing(strip, 2, newFrame, 0, 320), 0);
    EXPECT_EQ(static_cast<Uint32*>(strip->pixels)[0] & 0xFFFFFF, 0xFFFFFFu);
    SDL_FreeSurface(strip);

    // Without clock values: five, from 1/6 to 5/6 of the full scale the wipe asks for (320).
    ASSERT_EQ(preview({"--strip", dir + "/strip.png", DOVA_PLUGIN_DIR "/wipe_l2r.so", wide, tall},
                      nullptr), 0);
    strip = frame("strip.png");
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->w, 5 * 324);
    EXPECT_EQ(differing(strip, 4, newFrame, 0, 266), 0);
    EXPECT_EQ(differing(strip, 4, oldFrame, 266, 320), 0);
    SDL_FreeSurface(strip);
    SDL_FreeSurface(oldFrame);
    SDL_FreeSurface(newFrame);
}
