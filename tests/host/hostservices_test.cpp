// The rotating zoom as plug-ins bind to it: under its C++ names and under its C names in this
// program's dynamic symbol table, each passing every argument on to the drawing behind it.
#include "rotozoom.h"
#include "testsupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

using RotoZoom = void (*)(SDL_Surface*, SDL_Surface*, float, float, int);
using RotoZoomOver = void (*)(SDL_Surface*, SDL_Surface*, SDL_Surface*, float, float);

SDL_Surface* filled(int w, int h, Uint16 base)
{
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            putPixel(s, x, y, Uint16(base + x + y * 331));
    return s;
}

int differing(SDL_Surface* a, SDL_Surface* b)
{
    int count = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            count += pixelAt(a, x, y) != pixelAt(b, x, y);
    return count;
}

}  // namespace

TEST(HostServices, EveryNameAPluginBindsDrawsAsTheRotatingZoomItself)
{
    struct Case {
        const char* symbol;
        bool over;  // sdlRotoZoomOver's arguments, else sdlRotoZoom's
    };
    const Case cases[] = {
        {"_Z11sdlRotoZoomP11SDL_SurfaceS0_ffi", false},       // C++ plug-ins
        {"_Z15sdlRotoZoomOverP11SDL_SurfaceS0_S0_ff", true},
        {"sdlRotoZoom", false},                                // C plug-ins
        {"sdlRotoZoomOver", true},
    };
    // Shrunk and turned, so the background shows round the picture; zoom and angle apart.
    struct Call {
        float zoom, angle;
        int keep;  // sdlRotoZoom's alone
    };
    const Call calls[] = {{0.7f, 0.4f, 0}, {0.7f, 0.4f, 1}, {1.6f, -1.1f, 1}};
    SDL_Surface* src = filled(37, 23, 1);
    SDL_Surface* background = filled(80, 60, 20000);
    SDL_Surface* got = filled(80, 60, 40000);
    SDL_Surface* want = filled(80, 60, 40000);
    for (const Case& c : cases) {
        void* service = dlsym(RTLD_DEFAULT, c.symbol);
        ASSERT_NE(service, nullptr) << c.symbol << " is not exported";
        for (const Call& k : calls) {
            SDL_FillRect(got, nullptr, 0x1234);
            SDL_FillRect(want, nullptr, 0x1234);
            if (c.over) {
                reinterpret_cast<RotoZoomOver>(service)(src, background, got, k.zoom, k.angle);
                sdlRotoZoomOverCore(src, background, want, k.zoom, k.angle);
            } else {
                reinterpret_cast<RotoZoom>(service)(src, got, k.zoom, k.angle, k.keep);
                sdlRotoZoomCore(src, want, k.zoom, k.angle, k.keep);
            }
            EXPECT_EQ(differing(got, want), 0) << c.symbol << " zoom " << k.zoom << " angle " << k.angle
                                               << " keep " << k.keep;
        }
    }
    for (SDL_Surface* s : {src, background, got, want})
        SDL_FreeSurface(s);
}
