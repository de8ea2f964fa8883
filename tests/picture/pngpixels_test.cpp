// PNG pixel converters: every pixel of every row format equals SDL's blit of the row onto black.
#include "pngpixels.h"
#include "pngrows.h"
#include "sdltools.h"
#include "testpictures.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

struct MapPacker {
    SDL_PixelFormat* screen;
    Uint16 pack(unsigned r, unsigned g, unsigned b) const
    {
        return static_cast<Uint16>(SDL_MapRGB(screen, Uint8(r), Uint8(g), Uint8(b)));
    }
};

// Compares each decoded row's converted pixels with SDL's blit of the row onto black.
struct Comparison {
    SDL_PixelFormat* screen;
    std::unique_ptr<PngPixels> pixels;
    SDL_Surface* line;
    bool covered;
    long pixelsCompared;
    long differing;
};

bool startComparing(void* context, SDL_Surface* row, int)
{
    Comparison* c = static_cast<Comparison*>(context);
    c->pixels = std::make_unique<PngPixels>(row, c->screen);
    c->covered = c->pixels->covered();
    c->line = sdlCreateSurfaceIn(c->screen, row->w, 1);
    return true;
}

bool compareRow(void* context, int, SDL_Surface* row)
{
    Comparison* c = static_cast<Comparison*>(context);
    if (!c->covered)
        return true;
    SDL_FillRect(c->line, nullptr, 0);
    SDL_BlitSurface(row, nullptr, c->line, nullptr);
    const Uint16* blitted = static_cast<const Uint16*>(c->line->pixels);
    return c->pixels->withReader(static_cast<const Uint8*>(row->pixels), MapPacker{c->screen}, [&](auto read) {
        for (int x = 0; x < row->w; ++x) {
            c->differing += read(x) != blitted[x];
            ++c->pixelsCompared;
        }
        return true;
    });
}

struct FormatCase {
    const char* name;
    int colourType;
    std::string rows;   // 256 pixels a row
    std::string extra;  // chunks before IDAT
};

std::string bytesOf(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s += char(v);
    return s;
}

size_t samplesPerPixel(int colourType)
{
    return colourType == 6 ? 4 : colourType == 2 ? 3 : colourType == 4 ? 2 : 1;
}

std::vector<FormatCase> formatCases()
{
    std::string rgb, keyedRgb, rgba, greyAlpha, indices, grey, palette, oneClear(256, '\xff'), translucent;
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {  // every component value under every alpha
            rgba += bytesOf({v, 255 - v, (v * 7) & 255, a});
            greyAlpha += bytesOf({v, a});
        }
    for (int i = 0; i < 256 * 8; ++i) {
        rgb += bytesOf({rand(), rand(), rand()});
        keyedRgb += i % 3 == 0 ? bytesOf({10, 20, 30}) : bytesOf({10, 20, i % 2 ? 31 : rand()});
    }
    for (int i = 0; i < 256; ++i) {
        indices += char(i);
        palette += bytesOf({rand(), rand(), rand()});
        translucent += char(i * 3);
    }
    oneClear[77] = '\0';
    const std::string plte = pngChunk("PLTE", palette);
    return {
        {"rgb", 2, rgb, ""},
        {"rgb with a key", 2, keyedRgb, pngChunk("tRNS", bytesOf({0, 10, 0, 20, 0, 30}))},
        {"rgba", 6, rgba, ""},
        {"grey with alpha", 4, greyAlpha, ""},
        {"palette", 3, indices, plte},
        {"palette with a key", 3, indices, plte + pngChunk("tRNS", oneClear)},
        {"translucent palette", 3, indices, plte + pngChunk("tRNS", translucent)},
        {"short palette", 3, std::string(256, '\1') + std::string(256, '\0'), pngChunk("PLTE", palette.substr(0, 6))},
        {"grey", 0, indices, ""},
        // Expanded by libpng to grey with alpha in two bytes, SDL reading the alpha as green.
        {"grey with a key", 0, indices, pngChunk("tRNS", bytesOf({0, 77}))},
    };
}

}  // namespace

TEST(PngPixels, EveryRowFormatMatchesSdlsBlitOntoBlack)
{
    TempDir t;
    srand(5);
    SDL_Surface* fiveFiveFive = SDL_AllocSurface(SDL_SWSURFACE, 1, 1, 16, 0x7C00, 0x03E0, 0x001F, 0);
    for (SDL_PixelFormat* screen : {testScreen()->format, fiveFiveFive->format})
        for (const FormatCase& c : formatCases()) {
            const std::string what = std::string(c.name) + " in " + std::to_string(screen->Gmask);
            const int h = int(c.rows.size() / (256 * samplesPerPixel(c.colourType)));
            const int fd = open(t.write("case.png", png(256, h, c.colourType, c.rows, c.extra)).c_str(), O_RDONLY);
            Comparison comparison{screen, nullptr, nullptr, false, 0, 0};
            EXPECT_EQ(readPngRows(fd, PngRowSink{&comparison, startComparing, compareRow, nullptr}), PngRows::decoded) << what;
            close(fd);
            EXPECT_TRUE(comparison.covered) << what;
            EXPECT_EQ(comparison.differing, 0) << what;
            EXPECT_EQ(comparison.pixelsCompared, long(256) * h) << what;
            SDL_FreeSurface(comparison.line);
        }
    SDL_FreeSurface(fiveFiveFive);
}
