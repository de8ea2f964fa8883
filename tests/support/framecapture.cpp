// Records every frame shown and feeds scripted input: this SDL_Flip and SDL_PollEvent take
// the place of SDL's in the test executable.
#include "framecapture.h"

#include "sdltools.h"
#include "sdlttf.h"
#include "testsupport.h"

#include <dlfcn.h>

namespace {

std::vector<Frame>& frames()
{
    static std::vector<Frame> all;
    return all;
}

EventScript* fed = nullptr;

Frame copyOf(SDL_Surface* s)
{
    Frame f(static_cast<size_t>(s->w) * s->h);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            f[static_cast<size_t>(y) * s->w + x] = pixelAt(s, x, y);
    return f;
}

}  // namespace

extern "C" int SDL_Flip(SDL_Surface* screen)
{
    using FlipFn = int (*)(SDL_Surface*);
    static FlipFn real = reinterpret_cast<FlipFn>(dlsym(RTLD_NEXT, "SDL_Flip"));
    if (screen == SDL_GetVideoSurface()) {
        frames().push_back(copyOf(screen));
        if (fed)
            fed->framePresented();
    }
    return real(screen);
}

extern "C" int SDL_PollEvent(SDL_Event* event)
{
    using PollFn = int (*)(SDL_Event*);
    static PollFn real = reinterpret_cast<PollFn>(dlsym(RTLD_NEXT, "SDL_PollEvent"));
    const int got = real(event);
    if (!got && fed)
        fed->queueEmpty();
    return got;
}

EventScript::EventScript(std::vector<SDL_Event> events, Uint32 intervalMs)
    : events(std::move(events)), next(0), intervalMs(intervalMs), started(false), lastSent(0),
      previous(fed)
{
    fed = this;
}

EventScript::~EventScript()
{
    fed = previous;
}

void EventScript::framePresented()
{
    started = true;
}

void EventScript::queueEmpty()
{
    if (started && next < events.size() && (next == 0 || SDL_GetTicks() - lastSent >= intervalMs)) {
        SDL_PushEvent(&events[next++]);
        lastSent = SDL_GetTicks();
    }
}

const std::vector<Frame>& capturedFrames() { return frames(); }

void clearFrames() { frames().clear(); }

std::vector<Frame> distinctFrames()
{
    std::vector<Frame> out;
    for (const Frame& f : frames())
        if (out.empty() || out.back() != f)
            out.push_back(f);
    return out;
}

Frame referenceFrame(const std::vector<TextLine>& lines)
{
    SDL_Surface* s = sdlCreateSurface(320, 240, 0);
    SDL_FillRect(s, nullptr, 0);
    SDLTTF font(fontPath(), 12);
    for (const TextLine& l : lines) {
        font.setForegroundColor(l.r, l.g, l.b);
        font.render(s, l.text, l.x, l.y);
    }
    Frame f = copyOf(s);
    SDL_FreeSurface(s);
    return f;
}

int countColor(const Frame& frame, int y0, int y1, Uint8 r, Uint8 g, Uint8 b)
{
    const Uint16 value = screenRGB(r, g, b);
    int n = 0;
    for (size_t i = static_cast<size_t>(y0) * 320; i < static_cast<size_t>(y1) * 320 && i < frame.size(); ++i)
        n += frame[i] == value;
    return n;
}
