// The shipped plug-ins that draw rows, blends and turns themselves, against their plain forms
// (SDL blits and sdlRotoZoom, built from tests/effects/plain/): the same frames, bit for bit,
// over scripted clocks across the whole transition.
#include "host.h"
#include "scriptedhost.h"
#include "sdltools.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

const int W = 320, H = 240;

SDL_Surface* randomFrame(std::mt19937& random, SDL_PixelFormat* like)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 16, like->Rmask, like->Gmask,
                                          like->Bmask, like->Amask);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            static_cast<Uint16*>(s->pixels)[y * (s->pitch / 2) + x] = Uint16(random());
    return s;
}

// Clock values from first to last in steps, plus the ones named.
std::vector<int> sweep(int first, int last, int step, std::vector<int> also = {})
{
    std::vector<int> values;
    for (int v = first; v <= last; v += step)
        values.push_back(v);
    values.insert(values.end(), also.begin(), also.end());
    std::sort(values.begin(), values.end());
    return values;
}

struct Played {
    std::vector<Frame> frames;
    Frame screenAfter;
};

struct Case {
    const char* plugin;
    std::vector<int> clock;
    const char* frames; // "565": the screen's format; "555": SDL's other 16-bit blits;
                        // "keyed": a colour key on the new frame
};

// One transition from a fresh copy of the same start: screen, frames and clock.
Played play(const std::string& path, const Case& c, unsigned seed)
{
    std::mt19937 random(seed);
    SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_PixelFormat fmt555{};
    fmt555.Rmask = 0x7c00;
    fmt555.Gmask = 0x03e0;
    fmt555.Bmask = 0x001f;
    SDL_PixelFormat* like = std::string(c.frames) == "555" ? &fmt555 : screen->format;
    SDL_Surface* oldFrame = randomFrame(random, like);
    SDL_Surface* newFrame = randomFrame(random, like);
    SDL_Surface* shown = randomFrame(random, screen->format);
    if (std::string(c.frames) == "keyed")
        SDL_SetColorKey(newFrame, SDL_SRCCOLORKEY, 0x1234);
    SDL_BlitSurface(shown, nullptr, screen, nullptr);

    Played played;
    {
        EffectPlugin plugin(path);
        EXPECT_TRUE(plugin.loaded()) << plugin.error();
        resetRecords();
        scriptClock(c.clock);
        if (plugin.loaded())
            plugin.fade(screen, oldFrame, newFrame);
        played = {capturedFrames(), frameOf(screen)};
    }
    SDL_FreeSurface(oldFrame);
    SDL_FreeSurface(newFrame);
    SDL_FreeSurface(shown);
    return played;
}

} // namespace

TEST(EffectIdentity, ShippedFramesEqualThePlainForms)
{
    const std::vector<int> sineClock = sweep(0, 330, 7, {1, 2, 3, 120, 121, 239, 240, 241});
    const std::vector<int> fadeClock = sweep(0, 256, 3, {1, 2, 127, 128, 129, 254, 255, 300});
    const std::vector<int> spinClock = sweep(0, 1005, 11, {1, 250, 500, 999, 1000, 1001});
    const Case cases[] = {
        {"sine_l2r", sineClock, "565"},        {"sine_r2l", sineClock, "565"},
        {"sine_l2r", {0, 60, 140}, "keyed"},   {"sine_r2l", {0, 60, 140}, "555"},
        {"crossfade", fadeClock, "565"},       {"crossfade", {0, 64, 128, 255}, "555"},
        {"crossfade", {0, 64, 128, 255}, "keyed"},
        {"spinout_right", spinClock, "565"},   {"spinout_left", spinClock, "565"},
        {"spinin_right", spinClock, "565"},    {"spinin_left", spinClock, "565"},
        {"spinin_right", {0, 400, 1000}, "keyed"}, {"spinout_left", {0, 400, 1000}, "555"},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " with " + c.frames + " frames");
        const Played shipped = play(DOVA_PLUGIN_DIR "/" + std::string(c.plugin) + ".so", c, seed);
        const Played plain = play(DOVA_PLAIN_PLUGIN_DIR "/" + std::string(c.plugin) + ".so", c, seed);
        ++seed;
        ASSERT_EQ(shipped.frames.size(), plain.frames.size());
        for (size_t i = 0; i < plain.frames.size(); ++i)
            ASSERT_TRUE(shipped.frames[i] == plain.frames[i]) << "frame " << i;
        EXPECT_TRUE(shipped.screenAfter == plain.screenAfter);
    }
}
