// Plug-in registry: scan of "plugins/", display names, one load per transition.
#include "plugins.h"

#include "pluginclock.h"
#include "pluginwatch.h"

#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <set>

namespace {

typedef const char* (*NameFunction)();

const std::string folder = "plugins";

// The loader's own text; the registry has no message of its own.
void printLoaderError(const char* text)
{
    if (text) {
        printf("%s\n", text);
        fflush(stdout);
    }
}

// Symbol `name` of `library`, or null after printing the loader's reason.
void* lookUp(void* library, const char* name)
{
    dlerror();
    void* symbol = dlsym(library, name);
    const char* error = dlerror();
    printLoaderError(error);
    return error ? nullptr : symbol;
}

bool endsInSo(const std::string& path)
{
    std::string lower = path;
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return lower.size() >= 3 && lower.compare(lower.size() - 3, 3, ".so") == 0;
}

// Candidate paths in byte order; none when the folder cannot be read. Folders and dangling
// links ending in ".so" are candidates too: loading them fails with the loader's text.
std::set<std::string> listCandidates()
{
    std::set<std::string> candidates;
    DIR* dir = opendir(folder.c_str());
    if (dir) {
        while (const dirent* entry = readdir(dir)) {
            std::string path = folder + "/" + entry->d_name;
            if (endsInSo(path))
                candidates.insert(path);
        }
        closedir(dir);
    }
    return candidates;
}

// The plug-in's display name; false (nothing to name it by) when it has none. Every symbol is
// bound here, so that one calling a service the host lacks is refused now with the loader's
// text, not ended mid-show by a lookup error at its first transition.
bool readName(const std::string& path, std::string& name)
{
    bool named = false;
    void* library = dlopen(path.c_str(), RTLD_NOW);
    if (!library) {
        printLoaderError(dlerror());
    } else {
        NameFunction pluginName = reinterpret_cast<NameFunction>(lookUp(library, "dova_pluginName"));
        const char* text = pluginName ? pluginName() : nullptr;
        named = text != nullptr;
        if (named)
            name = text;  // copied now: the text dies with the library
        dlclose(library);
    }
    return named;
}

}  // namespace

Plugins::Plugins() {}

Plugins::~Plugins() {}

void Plugins::scan()
{
    std::set<std::string> candidates = listCandidates();
    pluginNames.push_back("None");
    if (!candidates.empty())
        pluginNames.push_back("Randon");  // the menu has always spelt it so; users know it by this name
    for (const std::string& path : candidates) {
        std::string name;
        if (readName(path, name)) {
            pluginPaths.push_back(path);
            pluginNames.push_back(name);
            leftOut.push_back(false);
        }
    }
}

std::vector<std::string> Plugins::getNames() const
{
    return pluginNames;
}

void Plugins::call(int choice, SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame,
                   unsigned int duration)
{
    dlerror();
    const size_t k = pick(choice);
    if (k < pluginPaths.size()) {
        initPluginTimer(duration);  // loading time counts against the transition
        void* library = dlopen(pluginPaths[k].c_str(), RTLD_LAZY);
        if (!library) {
            printLoaderError(dlerror());
        } else {
            FadeFunction fade = reinterpret_cast<FadeFunction>(lookUp(library, "dova_fade"));
            const FadeEnd end = fade ? runWatched(fade, library, pluginPaths[k].c_str(), screen, oldFrame, newFrame, duration)
                                     : FadeEnd::Returned;
            // A plug-in left where it stood may have frames of its own on the stack that was
            // cut, its state half changed: its library stays, and it is never called again.
            if (end == FadeEnd::Returned)
                dlclose(library);
            else
                leftOut[k] = true;
        }
    }
}

// Checked before any arithmetic: rand() % 0 and INT_MIN - 2 are undefined. A random pick is
// among the plug-ins not left out; a choice of one left out draws nothing.
size_t Plugins::pick(int choice) const
{
    const size_t count = pluginPaths.size();
    if (count > 0 && choice == 1) {
        std::vector<size_t> usable;
        for (size_t i = 0; i < count; ++i)
            if (!leftOut[i])
                usable.push_back(i);
        const size_t r = static_cast<size_t>(static_cast<unsigned int>(rand()));
        return usable.empty() ? count : usable.size() == count ? r % count : usable[r % usable.size()];
    }
    if (count > 0 && choice >= 2 && static_cast<size_t>(choice) - 2 < count && !leftOut[static_cast<size_t>(choice) - 2])
        return static_cast<size_t>(choice) - 2;
    return count;
}
