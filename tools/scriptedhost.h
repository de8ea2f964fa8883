// A stand-in host for running one transition plug-in outside dova: the clock reads values
// from a script, the abort test ends the transition after the script, plug-ins load by path.
// The clock and abort test are exported under their C++ and their C names, as dova's are.
// The executable that links this must export its symbols (ENABLE_EXPORTS) and provide
// sdlLock, sdlUnlock, sdlRotoZoom and sdlRotoZoomOver (the surface tools' whole archive,
// DOVA_HOST_SERVICES in the build) for the plug-ins to bind to.
#ifndef DOVA_SCRIPTEDHOST_H
#define DOVA_SCRIPTEDHOST_H

#include <SDL.h>
#include <functional>
#include <string>
#include <vector>

// Each clock reading takes the next value (the last again if read further; 0 for an empty
// script); pluginMustExit() is 1 once the last value has been read, else 0.
void scriptClock(const std::vector<int>& values);
// Starts the current script over, for repeated runs.
void rewindClock();
// Clock readings taken since the script was set or rewound, and the last full scale asked.
int clockReads();
int lastFullScale();
// Called at the end of every pass (in pluginMustExit) with that pass's clock value;
// an empty function removes it.
void onPassEnd(std::function<void(int v)> hook);

// One plug-in loaded with every symbol bound at once, unloaded with the object.
class EffectPlugin {
public:
    explicit EffectPlugin(const std::string& path);
    ~EffectPlugin();
    EffectPlugin(const EffectPlugin&) = delete;
    EffectPlugin& operator=(const EffectPlugin&) = delete;

    // False with the loader's message in error() when the file or an entry point is missing.
    bool loaded() const { return fadeEntry != nullptr; }
    const std::string& error() const { return message; }
    // Only when loaded().
    const char* name() const { return nameEntry(); }
    void fade(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame) const
    {
        fadeEntry(screen, oldFrame, newFrame);
    }

private:
    void* handle = nullptr;
    const char* (*nameEntry)() = nullptr;
    void (*fadeEntry)(SDL_Surface*, SDL_Surface*, SDL_Surface*) = nullptr;
    std::string message;
};

#endif
