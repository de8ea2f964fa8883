// The fifteen shipped transitions as dova's own registry finds, names and runs them.
#include "pluginclock.h"
#include "plugins.h"
#include "sdltools.h"
#include "testsupport.h"

#include <atomic>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// While set, every reading of SDL's clock is this many ms after the one before, as the effect
// tests' scripted clock advances: a plug-in sees the same passes however loaded the machine is.
std::atomic<Uint32> stepMs{0};
std::atomic<Uint32> steppedNow{0};

}  // namespace

// Found before libSDL's by this executable's code and by the plug-ins it loads.
extern "C" Uint32 SDL_GetTicks()
{
    using TicksFn = Uint32 (*)();
    static TicksFn real = reinterpret_cast<TicksFn>(dlsym(RTLD_NEXT, "SDL_GetTicks"));
    return stepMs ? steppedNow += stepMs : real();
}

TEST(ShippedPlugins, RegistryOffersAllFifteenByFileName)
{
    Plugins plugins;
    testing::internal::CaptureStdout();
    plugins.scan();  // the build folder's plugins/
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::vector<std::string> expected = {
        "None", "Randon", "Fade transpdstarent",
        "Scroll bottom to top", "Scroll left to right", "Scroll right to left", "Scroll top to bottom",
        "Sinus scroll left to right", "Sinus scroll right to left",
        "Zoom in rotating left", "Zoom in rotating right",
        "Zoom out rotating left", "Zoom out rotating right",
        "Wipe bottom to top", "Wipe left to right", "Wipe right to left", "Wipe top to bottom"};
    EXPECT_EQ(plugins.getNames(), expected);
}

TEST(ShippedPlugins, EachRunsToTheEndOnTheHostsClock)
{
    Plugins plugins;
    plugins.scan();
    SDL_Surface* screen = testScreen();
    SDL_Surface* oldFrame = sdlCreateSurface(320, 240, 0);
    SDL_Surface* newFrame = sdlCreateSurface(320, 240, 0);
    const Uint16 red = screenRGB(255, 0, 0), green = screenRGB(0, 255, 0);
    SDL_FillRect(oldFrame, nullptr, red);
    SDL_FillRect(newFrame, nullptr, green);
    const int count = static_cast<int>(plugins.getNames().size());
    ASSERT_EQ(count, 2 + 15);  // none found would pass the loop below vacuously
    stepMs = 2;
    for (int choice = 2; choice < count; ++choice) {
        SCOPED_TRACE(plugins.getNames()[choice]);
        SDL_FillRect(screen, nullptr, red);
        // Fresh frames for each change, as the slideshow makes them: the cross-fade leaves
        // its last per-surface alpha on them.
        SDL_SetAlpha(oldFrame, 0, 255);
        SDL_SetAlpha(newFrame, 0, 255);
        Uint32 started = SDL_GetTicks();
        plugins.call(choice, screen, oldFrame, newFrame, 200);
        EXPECT_GT(SDL_GetTicks() - started, 200u);  // ends only once its time is up
        // The last frame is drawn at the last clock reading before the end, so on a busy
        // machine it may fall short of the full picture: green above red counts as new.
        int newPixels = 0;
        for (int y = 0; y < 240; y += 4)
            for (int x = 0; x < 320; x += 4) {
                const SDL_Color c = colorAt(screen, x, y);
                newPixels += c.g > c.r;
            }
        EXPECT_GT(newPixels, 80 * 60 / 2);  // most of the new picture is in
    }
    stepMs = 0;
    SDL_FreeSurface(oldFrame);
    SDL_FreeSurface(newFrame);
}
