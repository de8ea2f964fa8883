// Fuzz target: any bytes as the settings file. Reading must keep the record writable, and
// what is then written must read back as the same record.
#include "settingsfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

bool same(const Config& a, const Config& b)
{
    return a.path == b.path && a.delay == b.delay && a.orientation == b.orientation
        && a.displayOrder == b.displayOrder && a.showFilename == b.showFilename
        && a.fadePlugin == b.fadePlugin && a.fadeTime == b.fadeTime;
}

void fail(const char* what)
{
    fprintf(stderr, "config_fuzz: %s\n", what);
    abort();
}

}  // namespace

// "dova.cfg" is read from the working folder: a private one in memory, where saving's
// fsync costs nothing.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char dir[] = "/dev/shm/dova-fuzz.XXXXXX";
    char fallback[] = "/tmp/dova-fuzz.XXXXXX";
    const char* made = mkdtemp(dir);
    if (!made)
        made = mkdtemp(fallback);
    if (!made || chdir(made) != 0)
        fail("no working folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* out = fopen("dova.cfg", "wb");
    if (!out || fwrite(data, 1, size, out) != size || fclose(out) != 0)
        fail("cannot write dova.cfg");
    Config read;
    setConfigDefaults(&read);
    readConfig(&read);
    if (read.path.find_first_of(std::string("\n\0", 2)) != std::string::npos)
        fail("the folder read holds a line feed or a NUL");
    saveConfig(read);
    Config again;
    setConfigDefaults(&again);
    readConfig(&again);
    if (!same(read, again))
        fail("what was written reads back differently");
    return 0;
}
