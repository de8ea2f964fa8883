// Transition clock and abort test: the pace and the way out of every plug-in's loop.
#include "pluginclock.h"

#include "bindings.h"
#include "dova_plugin.h"

#include <algorithm>
#include <climits>
#include <iterator>

Uint32 pluginInternalTimer = 0;
Uint32 pluginInternalTime = 0;

namespace {

const Uint32 pressMask = SDL_EVENTMASK(SDL_KEYDOWN) | SDL_EVENTMASK(SDL_JOYBUTTONDOWN)
                         | SDL_EVENTMASK(SDL_QUIT);
static_assert(pressMask == 0x1404, "key press, button press and quit request only");

bool isExitRequest(const SDL_Event& event)
{
    return event.type == SDL_QUIT
           || std::any_of(std::begin(kTransitionControls), std::end(kTransitionControls),
                          [&event](const Binding<TransitionAction>& b) { return matches(b, event); });
}

Uint32 elapsedTicks()
{
    return SDL_GetTicks() - pluginInternalTimer;  // wraps like the tick count
}

}  // namespace

void initPluginTimer(unsigned int duration)
{
    pluginInternalTimer = SDL_GetTicks();
    pluginInternalTime = duration;
}

int getPluginTimerValue(int fullScale)
{
    int value = fullScale;
    if (pluginInternalTime != 0) {
        // Each step rounded to float on purpose: effects are tuned to these exact values.
        float q = static_cast<float>(elapsedTicks()) / static_cast<float>(pluginInternalTime);
        float r = q * static_cast<float>(fullScale);
        // Out-of-range float to int is undefined; INT_MAX + 1 is exact in float.
        if (r >= 2147483648.0f)
            value = INT_MAX;
        else if (r < -2147483648.0f)
            value = INT_MIN;
        else
            value = static_cast<int>(r);
    }
    return value;
}

int pluginMustExit()
{
    int mustExit = 1;
    if (elapsedTicks() <= pluginInternalTime) {
        SDL_Event event;
        SDL_PumpEvents();
        mustExit = 0;
        if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, pressMask) == 1) {
            if (isExitRequest(event))
                mustExit = 1;
            else
                SDL_PeepEvents(&event, 1, SDL_GETEVENT, pressMask);  // exactly the press judged
        }
    }
    return mustExit;
}

// The services again under C names, for plug-ins written in C; plug-ins already built bind
// to the C++ names above. C-linkage functions may share a name with global C++ ones only
// from another namespace; the symbols are the bare names all the same.
namespace cexports {
extern "C" {

int getPluginTimerValue(int fullScale)
{
    return ::getPluginTimerValue(fullScale);
}

int pluginMustExit(void)
{
    return ::pluginMustExit();
}

}  // extern "C"
}  // namespace cexports
