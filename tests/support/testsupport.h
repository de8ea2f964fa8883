// Helpers for unit tests: the screen, pixels, temporary folders, events to inject.
#ifndef DOVA_TESTSUPPORT_H
#define DOVA_TESTSUPPORT_H

#include "bindings.h"
#include "settingsfile.h"

#include <SDL.h>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The 320x240x16 video surface the test process set up before any test ran.
SDL_Surface* testScreen();

// Pixel (x, y) of a 16-bit surface, raw and as 8-bit components.
Uint16 pixelAt(SDL_Surface* s, int x, int y);
SDL_Color colorAt(SDL_Surface* s, int x, int y);
void putPixel(SDL_Surface* s, int x, int y, Uint16 value);
// The 16-bit value that r, g, b map to in the screen's format.
Uint16 screenRGB(Uint8 r, Uint8 g, Uint8 b);

// A fresh temporary folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    // Writes a file (creating folders on the way) and returns its full path.
    std::string write(const std::string& relative, const std::string& content) const;
    std::string mkdir(const std::string& relative) const;

private:
    std::string dir;
};

// Runs the test with the working directory set to `dir`, restoring it afterwards.
class ScopedChdir {
public:
    explicit ScopedChdir(const std::string& dir);
    ~ScopedChdir();
    ScopedChdir(const ScopedChdir&) = delete;
    ScopedChdir& operator=(const ScopedChdir&) = delete;

private:
    std::string previous;
};

// Full path of the build folder's Vera.ttf (tests start in the build folder).
std::string fontPath();

// The whole of a file, empty when it cannot be read.
std::string fileContents(const std::string& path);

SDL_Event keyDown(SDLKey key, SDLMod mod = KMOD_NONE);
SDL_Event keyUp(SDLKey key);
// Pad buttons by name in the tests' event tables.
using Pad = Gp2xButton;

SDL_Event buttonDown(int button);
SDL_Event buttonUp(int button);
SDL_Event buttonDown(Gp2xButton button);
SDL_Event buttonUp(Gp2xButton button);
SDL_Event quitEvent();

// A TIFF structure as cameras write it in Exif: a header in the given byte order and IFD0
// with one entry, the orientation tag 0x0112 as a SHORT of count 1 holding value.
std::string exifTiff(int value, bool bigEndian);
// jpeg with an APP1 "Exif\0\0" segment holding tiff put right after its start marker.
std::string withExifSegment(const std::string& jpeg, const std::string& tiff);
// Fails the test (naming what) unless a and b have the same size and the same pixels.
void expectSamePixels(SDL_Surface* a, SDL_Surface* b, const std::string& what);
// v as four bytes, most significant first, as PNG and big-endian TIFF write numbers.
std::string be32(uint32_t v);
// A PNG chunk of type holding data, with its length and check sum.
std::string pngChunk(const std::string& type, const std::string& data);

// Settings records compared whole, every field; printed whole when they differ.
bool operator==(const Config& a, const Config& b);
void PrintTo(const Config& c, std::ostream* out);

#endif
