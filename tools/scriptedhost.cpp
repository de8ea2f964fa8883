// Scripted clock and abort test, exported as the host services plug-ins bind to.
#include "scriptedhost.h"

#include "dova_plugin.h"

#include <algorithm>
#include <dlfcn.h>
#include <utility>

namespace {
std::vector<int> script;
size_t reads = 0;
int fullScaleAsked = 0;
std::function<void(int)> passEnd;
} // namespace

void scriptClock(const std::vector<int>& values)
{
    script = values;
    rewindClock();
}

void rewindClock()
{
    reads = 0;
    fullScaleAsked = 0;
}

int clockReads()
{
    return int(reads);
}

int lastFullScale()
{
    return fullScaleAsked;
}

void onPassEnd(std::function<void(int v)> hook)
{
    passEnd = std::move(hook);
}

int getPluginTimerValue(int fullScale)
{
    fullScaleAsked = fullScale;
    int value = 0;
    if (!script.empty())
        value = script[std::min(reads, script.size() - 1)];
    ++reads;
    return value;
}

int pluginMustExit()
{
    if (passEnd)
        passEnd(script.empty() || reads == 0 ? 0 : script[std::min(reads, script.size()) - 1]);
    return reads >= script.size() ? 1 : 0;
}

EffectPlugin::EffectPlugin(const std::string& path)
{
    // RTLD_NOW: a host service the plug-in cannot bind shows here, not mid-transition.
    handle = dlopen(path.c_str(), RTLD_NOW);
    if (handle) {
        nameEntry = reinterpret_cast<const char* (*)()>(dlsym(handle, "dova_pluginName"));
        auto fade = reinterpret_cast<void (*)(SDL_Surface*, SDL_Surface*, SDL_Surface*)>(
            dlsym(handle, "dova_fade"));
        if (nameEntry && fade)
            fadeEntry = fade;
    }
    if (!fadeEntry) {
        const char* text = dlerror();
        message = text ? text : path + ": no dova_pluginName or dova_fade";
    }
}

EffectPlugin::~EffectPlugin()
{
    if (handle)
        dlclose(handle);
}

// The clock and abort test again under C names, for plug-ins written in C, as dova offers
// them (pluginclock.cpp); the surface services' C names come with the surface tools' archive.
// C-linkage functions may share a name with global C++ ones only from another namespace.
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
