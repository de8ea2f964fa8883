// The transition plug-in registry: finds the plug-ins, names them and runs one per change.
#ifndef DOVA_PLUGINS_H
#define DOVA_PLUGINS_H

#include <SDL.h>
#include <string>
#include <vector>

// A transition choice indexes getNames(): 0 "None", 1 "Randon" (a random plug-in for each
// change), k >= 2 the k-2nd usable plug-in. No plug-in library is open between calls but one
// the watch had to leave, which stays loaded and is never called again.
class Plugins {
public:
    Plugins();
    ~Plugins();

    // Reads "plugins/" in the working folder once: every entry ending in ".so" (any case),
    // loaded in byte order of its path to copy its display name. Loader errors go to
    // standard output, one per line; unusable files (a symbol that does not resolve among
    // them) are left out of both lists.
    void scan();

    // "None", then "Randon" when the folder held any ".so" entry, then the display names.
    std::vector<std::string> getNames() const;

    // Runs the transition for `choice` from oldFrame to newFrame on screen, lasting
    // `duration` ms (less when the user asks to leave); the clock starts before the load.
    // Choice 0 or one naming no plug-in draws nothing and starts no clock. The plug-in runs
    // under the watch (pluginwatch.h): one it has to leave is left out for the rest of the
    // run, as if the choice named none ("Randon" picks among the others).
    void call(int choice, SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame,
              unsigned int duration);

private:
    size_t pick(int choice) const;

    std::vector<std::string> pluginPaths;  // "plugins/<file>", in scan order
    std::vector<std::string> pluginNames;
    std::vector<bool> leftOut;  // by pluginPaths entry: left by the watch, never called again
};

#endif
