// Plug-in registry: scan of "plugins/", display names, one load per transition.
#include "plugins.h"

#include "pluginclock.h"

#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <dlfcn.h>
#include <set>

namespace {

typedef const char* (*NameFunction)();
typedef void (*FadeFunction)(SDL_Surface*, SDL_Surface*, SDL_Surface*);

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
    size_t count = pluginPaths.size();
    // Checked before any arithmetic: rand() % 0 and INT_MIN - 2 are undefined.
    size_t k = count;
    if (count > 0 && choice == 1)
        k = static_cast<size_t>(static_cast<unsigned int>(rand())) % count;
    else if (count > 0 && choice >= 2)
        k = static_cast<size_t>(choice) - 2;
    if (k < count) {
        initPluginTimer(duration);  // loading time counts against the transition
        void* library = dlopen(pluginPaths[k].c_str(), RTLD_LAZY);
        if (!library) {
            printLoaderError(dlerror());
        } else {
            FadeFunction fade = reinterpret_cast<FadeFunction>(lookUp(library, "dova_fade"));
            if (fade)
                fade(screen, oldFrame, newFrame);
            dlclose(library);
        }
    }
}
