// Records every frame shown: this SDL_Flip takes the place of SDL's in the test executable.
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

// Copies pixel by pixel, so the padding at the end of surface rows stays out and frames can be
// compared as plain vectors.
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
    if (screen == SDL_GetVideoSurface())
        frames().push_back(copyOf(screen));
    return real(screen);
}

const std::vector<Frame>& capturedFrames() { return frames(); }

void clearFrames() { frames().clear(); }

std::vector<Frame> distinctFrames()
{
    std::vector<Frame> out;
    // Only neighbours are compared, so A A B A becomes A B A and a return to an earlier picture
    // still shows.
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
    // The colour is converted to the screen's pixel value first, because frames hold those values
    // and not r, g, b.
    const Uint16 value = screenRGB(r, g, b);
    int n = 0;
    // Rows become indices at 320 pixels each: rows 80 to 94 are pixels 25600 to 30399. A range
    // past the frame's end is cut off.
    for (size_t i = static_cast<size_t>(y0) * 320; i < static_cast<size_t>(y1) * 320 && i < frame.size(); ++i)
        n += frame[i] == value;
    return n;
}
