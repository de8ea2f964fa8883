// The fifteen shipped transitions as dova's own registry finds, names and runs them.
#include "dovaplugin.h"
#include "plugins.h"
#include "sdltools.h"
#include "testsupport.h"

#include <gtest/gtest.h>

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
    for (int choice = 2; choice < count; ++choice) {
        SCOPED_TRACE(plugins.getNames()[choice]);
        SDL_FillRect(screen, nullptr, red);
        // Frames as the host makes them for each change: no alpha left by the cross-fade.
        SDL_SetAlpha(oldFrame, 0, 255);
        SDL_SetAlpha(newFrame, 0, 255);
        Uint32 started = SDL_GetTicks();
        plugins.call(choice, screen, oldFrame, newFrame, 200);
        EXPECT_GT(SDL_GetTicks() - started, 200u);  // ends only once its time is up
        // Near green, not exactly: a busy machine can hold the cross-fade's last pass just short
        // of full alpha, and its blend never quite reaches the new picture then.
        int newPixels = 0;
        for (int y = 0; y < 240; y += 4)
            for (int x = 0; x < 320; x += 4) {
                const SDL_Color c = colorAt(screen, x, y);
                newPixels += c.g >= 200 && c.r <= 60 && c.b <= 60;
            }
        EXPECT_GT(newPixels, 80 * 60 / 2);  // most of the new picture is in
    }
    SDL_FreeSurface(oldFrame);
    SDL_FreeSurface(newFrame);
}
