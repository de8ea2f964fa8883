// Helpers for unit tests.
#include "testsupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ftw.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// Gives the tests pixel access, Exif and PNG bytes, temporary folders, a working-directory guard,
// made-up SDL events and Config comparison. The screen is SDL's current video surface, so it is
// null until a video mode is set, and screenRGB needs that mode. A TempDir makes its folder on
// construction, fills it through mkdir and write, and deletes the whole tree when it goes. Release
// events are built from the matching press events, so the two differ only in type and state.
SDL_Surface* testScreen() { return SDL_GetVideoSurface(); }

Uint16 pixelAt(SDL_Surface* s, int x, int y)
{
    // pitch counts bytes and a pixel takes two: with a pitch of 12 the stride is 6, and (1, 2) is
    // element 13. Coordinates are not checked against the surface.
    return static_cast<Uint16*>(s->pixels)[y * (s->pitch / 2) + x];
}

SDL_Color colorAt(SDL_Surface* s, int x, int y)
{
    SDL_Color c{0, 0, 0, 0};
    SDL_GetRGB(pixelAt(s, x, y), s->format, &c.r, &c.g, &c.b);
    return c;
}

void putPixel(SDL_Surface* s, int x, int y, Uint16 value)
{
    static_cast<Uint16*>(s->pixels)[y * (s->pitch / 2) + x] = value;
}

std::string exifTiff(int value, bool bigEndian)
{
    auto u16 = [bigEndian](unsigned v) {
        return bigEndian ? std::string{char(v >> 8), char(v)} : std::string{char(v), char(v >> 8)};
    };
    // The halves follow the same byte order as the bytes within them.
    auto u32 = [&](unsigned v) { return bigEndian ? u16(v >> 16) + u16(v) : u16(v) + u16(v >> 16); };
    // An 8-byte header points to a directory at offset 8 with one entry: tag 0x0112 (orientation),
    // type 3 (16-bit), count 1. The value sits at the front of its four-byte field, so the zero
    // padding follows it in both byte orders: 6 is 00 06 00 00 or 06 00 00 00. The last u32 says
    // that no directory follows.
    return std::string(bigEndian ? "MM" : "II") + u16(42) + u32(8) + u16(1) + u16(0x0112) + u16(3) + u32(1)
           + u16(unsigned(value)) + u16(0) + u32(0);
}

std::string withExifSegment(const std::string& jpeg, const std::string& tiff)
{
    // The segment length counts its own two bytes and the six of the Exif mark, but not the FF E1
    // marker: 26 TIFF bytes give 34. It has to fit 16 bits, so tiff may have at most 65527 bytes.
    const size_t length = 2 + 6 + tiff.size();
    const std::string segment = std::string("\xFF\xE1") + char(length >> 8) + char(length & 0xFF)
                                + std::string("Exif\0\0", 6) + tiff;
    // The segment goes right after the two-byte start-of-image marker; a jpeg shorter than that
    // makes substr throw.
    return jpeg.substr(0, 2) + segment + jpeg.substr(2);
}

std::string be32(uint32_t v)
{
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

std::string pngChunk(const std::string& type, const std::string& data)
{
    // The checksum covers type and data, while the length counts data alone; an empty chunk has
    // length 0 but still a checksum over its type.
    const std::string body = type + data;
    return be32(uint32_t(data.size())) + body
           + be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

void expectSamePixels(SDL_Surface* a, SDL_Surface* b, const std::string& what)
{
    // A size mismatch returns from here, before the loops could read past the smaller surface.
    ASSERT_EQ(a->w, b->w) << what;
    ASSERT_EQ(a->h, b->h) << what;
    // Counting gives one failure with the number of wrong pixels instead of one failure for each.
    int differing = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            differing += pixelAt(a, x, y) != pixelAt(b, x, y);
    EXPECT_EQ(differing, 0) << what;
}

Uint16 screenRGB(Uint8 r, Uint8 g, Uint8 b)
{
    return static_cast<Uint16>(SDL_MapRGB(testScreen()->format, r, g, b));
}

TempDir::TempDir()
{
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char pattern[] = "/tmp/dovatest.XXXXXX";
    const char* made = mkdtemp(pattern);
    // An empty dir marks a failed creation, and the destructor then removes nothing.
    dir = made ? made : "";
}

// Gives the owner every right on each folder of the tree, as far as it can be walked.
static void openUp(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder outside the tree leaves that
    // folder's rights alone.
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return;
    // The rights come first: without them the folder could not be listed, nor its entries removed.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        openUp(it->path());
}

static int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // remove deletes files and empty folders alike; a non-zero result stops the nftw walk.
    return remove(path);
}

TempDir::~TempDir()
{
    if (!dir.empty()) {
        // Tests may leave unreadable folders behind; make them removable first.
        openUp(dir);
        // FTW_DEPTH visits a folder after its contents, when it is empty enough to remove;
        // FTW_PHYS deletes links themselves rather than walking through them.
        nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

std::string TempDir::mkdir(const std::string& relative) const
{
    std::string full = dir;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            slash = relative.size();
        // Each round makes one more level: "a/b" makes a, then a/b. A level that exists already
        // just makes the call fail, which is ignored.
        full = dir + "/" + relative.substr(0, slash);
        ::mkdir(full.c_str(), 0755);
        start = slash + 1;
    }
    return full;
}

std::string TempDir::write(const std::string& relative, const std::string& content) const
{
    size_t slash = relative.rfind('/');
    if (slash != std::string::npos)
        mkdir(relative.substr(0, slash));
    std::string full = dir + "/" + relative;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned.
    std::ofstream(full, std::ios::binary) << content;
    return full;
}

ScopedChdir::ScopedChdir(const std::string& dir)
{
    char here[PATH_MAX];
    // If the current folder can't be read, "." makes the destructor's chdir stay where it is.
    previous = getcwd(here, sizeof here) ? here : ".";
    [[maybe_unused]] int moved = chdir(dir.c_str());
}

ScopedChdir::~ScopedChdir()
{
    [[maybe_unused]] int moved = chdir(previous.c_str());
}

std::string fileContents(const std::string& path)
{
    // A file that can't be opened gives an empty string, just as an empty file does.
    std::string bytes;
    if (FILE* in = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, n);
        fclose(in);
    }
    return bytes;
}

std::string fontPath()
{
    // Worked out once, on the first call, so the path holds after a later ScopedChdir. That first
    // call must be made from the folder with the font.
    static std::string path = [] {
        char here[PATH_MAX];
        return std::string(getcwd(here, sizeof here) ? here : ".") + "/Vera.ttf";
    }();
    return path;
}

SDL_Event keyDown(SDLKey key, SDLMod mod)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event keyUp(SDLKey key)
{
    SDL_Event e = keyDown(key);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    return e;
}

SDL_Event buttonDown(int button)
{
    SDL_Event e{};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = 0;
    e.jbutton.button = static_cast<Uint8>(button);
    e.jbutton.state = SDL_PRESSED;
    return e;
}

SDL_Event buttonUp(int button)
{
    SDL_Event e = buttonDown(button);
    e.type = SDL_JOYBUTTONUP;
    e.jbutton.state = SDL_RELEASED;
    return e;
}

SDL_Event buttonDown(Gp2xButton button)
{
    // The cast picks the int overload; without it this function would call itself.
    return buttonDown(static_cast<int>(button));
}

SDL_Event buttonUp(Gp2xButton button)
{
    return buttonUp(static_cast<int>(button));
}

SDL_Event quitEvent()
{
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

bool operator==(const Config& a, const Config& b)
{
    // A field left out here would differ unnoticed, so a new Config field needs adding.
    return a.path == b.path && a.delay == b.delay && a.orientation == b.orientation
           && a.displayOrder == b.displayOrder && a.showFilename == b.showFilename
           && a.fadePlugin == b.fadePlugin && a.fadePluginNames == b.fadePluginNames
           && a.fadeTime == b.fadeTime;
}

// GoogleTest finds this by its name and argument type when a comparison fails. It prints only how
// many plugin names there are, so configs that differ just in those names can print alike.
void PrintTo(const Config& c, std::ostream* out)
{
    *out << "{\"" << c.path << "\", delay " << c.delay << ", orientation " << c.orientation
         << ", order " << c.displayOrder << ", caption " << c.showFilename << ", fade "
         << c.fadePlugin << " of " << c.fadePluginNames.size() << " names, fade time " << c.fadeTime
         << "}";
}
