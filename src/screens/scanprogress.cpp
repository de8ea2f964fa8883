// The scan's pulsing progress message, throttled to one redraw every 50 ms of scanning.
#include "scanprogress.h"

#include "events.h"
#include "look.h"
#include "surfaces.h"

namespace {

const Uint32 kProgressIntervalMs = 50;  // rendering and flipping cost little next to the card

bool stepScreen(void* screen)
{
    return static_cast<ScanProgressScreen*>(screen)->step();
}

}  // namespace

ScanProgressScreen::ScanProgressScreen()
    : lastProgressTicks(0), progressGrey(255), progressGreyRising(0),
      surface(SDL_GetVideoSurface()), textRenderer(kFontFile, kFontSize), asked{stepScreen, this}
{
}

void ScanProgressScreen::restart()
{
    lastProgressTicks = 0;
    progressGreyRising = 0;
    progressGrey = 255;
}

bool ScanProgressScreen::step()
{
    if (SDL_GetTicks() - lastProgressTicks <= kProgressIntervalMs)
        return false;
    draw();
    return sdlQuitWaiting();
}

void ScanProgressScreen::draw()
{
    sdlLock(surface);
    const unsigned char grey = static_cast<unsigned char>(progressGrey);
    textRenderer.setForegroundColor(grey, grey, grey);
    textRenderer.render(surface, "SCANNING FOR FILES...", 80, 110);
    sdlUnlock(surface);
    SDL_Flip(surface);
    if (progressGreyRising == 1) {
        progressGrey += 10;
        if (progressGrey > 254)
            progressGreyRising = 0;
    } else {
        progressGrey -= 10;
        if (progressGrey <= 99)
            progressGreyRising = 1;
    }
    lastProgressTicks = SDL_GetTicks();
}
