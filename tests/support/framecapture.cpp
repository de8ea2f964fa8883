// The screen tests' scripted input, paced by the frames recorded (this SDL_PollEvent takes the
// place of SDL's in the test executable), and their reference frames.
#include "framecapture.h"

#include "sdltools.h"
#include "sdlttf.h"
#include "testsupport.h"

#include <dlfcn.h>

namespace {

EventScript* fed = nullptr;

void feedPresented()
{
    if (fed)
        fed->framePresented();
}

}  // namespace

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
    onFramePresented(feedPresented);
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

std::vector<Frame> distinctFrames()
{
    std::vector<Frame> out;
    for (const Frame& f : capturedFrames())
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
    Frame f = frameOf(s);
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
