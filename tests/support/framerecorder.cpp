// The frames the SDL_Flip stand-in hands over, kept for the test.
#include "framerecorder.h"

#include "flipstandin.h"

namespace {

std::vector<Frame>& frames()
{
    static std::vector<Frame> all;
    return all;
}

void (*afterFrame)() = nullptr;

void keep(SDL_Surface* screen)
{
    frames().push_back(frameOf(screen));
    if (afterFrame)
        afterFrame();
}

// Linked whole into each test that watches the screen, so it holds the hook before main runs.
struct Hooked {
    Hooked() { flipStandInHook(keep); }
} hooked;

}  // namespace

Frame frameOf(SDL_Surface* s)
{
    Frame pixels;
    pixels.reserve(static_cast<size_t>(s->w) * s->h);
    for (int y = 0; y < s->h; ++y) {
        const Uint16* row = static_cast<const Uint16*>(s->pixels) + y * (s->pitch / 2);
        pixels.insert(pixels.end(), row, row + s->w);
    }
    return pixels;
}

const std::vector<Frame>& capturedFrames()
{
    return frames();
}

void clearFrames()
{
    frames().clear();
}

void onFramePresented(void (*presented)())
{
    afterFrame = presented;
}
