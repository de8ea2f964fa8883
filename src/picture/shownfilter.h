// The slideshow's area filter fed with decoded rows as they arrive: the shown picture without
// the whole picture ever held, bit-identical to the plain form (plainshown).
#ifndef DOVA_SHOWNFILTER_H
#define DOVA_SHOWNFILTER_H

#include "divisor.h"
#include "jpegrows.h"
#include "picturegeometry.h"
#include "plainshown.h"

#include <SDL.h>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

// Which source columns and rows the slideshow's filter samples for the shown columns.
// At angle 0 every row samples one source row and the columns rise along it; the first
// column's block reaches back over rows, the others' over columns of the sampled row.
struct ShownPlan {
    bool valid;  // false: some sample falls outside the picture (the plain form then decides)
    int width;
    int height;
    std::vector<int> cols;  // source column of each shown column
    std::vector<int> rows;  // source row of each shown row
};

// 8-bit components into the screen's format: SDL_MapRGB's numbers, which on a format without
// alpha are also what SDL's blit packs (each component's top bits). One table per component,
// so a pixel costs three loads and two ors.
class ScreenPacker {
public:
    explicit ScreenPacker(const SDL_PixelFormat* screen);
    Uint16 pack(unsigned r, unsigned g, unsigned b) const
    {
        return static_cast<Uint16>(red[r & 0xFF] | green[g & 0xFF] | blue[b & 0xFF]);
    }

private:
    Uint16 red[256], green[256], blue[256];
};

struct ColourSum {
    unsigned red, green, blue;
};

// What the filter averages for one shown column after the first: sampled-row pixels from .. from
// + count - 1 (relative to the first kept column), a copy when count is 1. The same in every row.
struct ColumnBox {
    int from;
    unsigned count;
    Divisor divisor;
};

// What a component of an 8-bit red, green, blue pixel counts in the filter's sums once packed
// into the screen's format and read back: one table per component.
struct ReadBack {
    ReadBack(const ScreenPacker& packer, const RgbReader& rgb);
    unsigned red[256], green[256], blue[256];
    // The three shares side by side in one word, 10 bits each, for sums of up to four pixels:
    // word[v] for red v, word[256 + v] for green, word[512 + v] for blue.
    Uint32 word[768];
};

// A box of at most smallBox pixels (shownfilter.cpp), summed in one word (ReadBack::word): how
// many pixels it adds to the last one of the box before it, and for more than one pixel, the
// screen pixel's bits for every sum in a word of shares (average[k * 1024 + s]: component k's
// bits for its sum s), null for one.
struct SmallBox {
    unsigned added;
    const Uint32* average;
};

// The shown picture built from decoded rows as they arrive: for each shown row only the span
// of its sampled source row that the filter reads, and for the first column's blocks only
// per-row colour sums. Rows come in decoded order; the turn maps each to a row or a column
// of the turned picture (a "line"), the last line first when flipped, read backwards when
// mirrored. Rows of 8-bit components that are lines of the turned picture are filtered as
// they come, straight into the shown picture; other rows keep their samples until finish,
// as components where they came as components.
class ShownBuilder {
public:
    // plan is for the picture turned by turn from its decoded width x height.
    ShownBuilder(ShownPlan plan, const PictureTurn& turn, int width, int height, const SDL_PixelFormat* screen);
    ~ShownBuilder() { SDL_FreeSurface(shown); }
    ShownBuilder(const ShownBuilder&) = delete;
    ShownBuilder& operator=(const ShownBuilder&) = delete;

    // Decoded row r as 8-bit red, green, blue triples. False once no later row is needed.
    bool takeRgb(int r, const Uint8* row);

    // Which of decoded row r's pixels takeRgb reads.
    JpegPixels pixelsRead(int r) const;

    // Decoded row r, read(x) giving its pixel x in the screen's format. False once no later
    // row is needed.
    template <class Read>
    bool take(int r, Read read)
    {
        if (!samples)  // every sample is written by the rows as they arrive: nothing to clear
            samples.reset(new Uint16[static_cast<size_t>(span) * static_cast<size_t>(plan.height)]);
        const int line = turn.flipY ? lastLine - r : r;
        if (turn.flipX)
            takeLine(line, [&read, this](int x) { return read(lastPixel - x); });
        else
            takeLine(line, read);
        return turn.flipY ? line > 0 : line < lastNeeded;
    }

    // Decoded row r from row `from` of decoded, converted whole by SDL's own blit onto black in
    // line (one row in the screen's format, as wide as decoded). False as take.
    bool takeBlitted(int r, SDL_Surface* decoded, int from, SDL_Surface* line);

    // The shown picture, the caller's to free.
    SDL_Surface* finish();
    // The screen's packing, for the callers that pack decoded pixels as they read them.
    const ScreenPacker& screenPacker() const { return packer; }

private:
    // The per-line and per-pixel work behind takeRgb and finish: defined in shownfilter.cpp,
    // inline so that it folds into its callers there.
    inline Uint16* shownRow(int y);
    inline void addShares(ColourSum* sum, const Uint8* p) const;
    template <class Pixel>
    inline void filterLine(int line, Pixel pixel);
    inline void filterSpan(Uint16* out, const Uint8* kept, ptrdiff_t step) const;
    inline void filterSmallBoxes(Uint16* out, const Uint8* kept, ptrdiff_t step) const;
    template <unsigned Added>
    inline void filterEvenBoxes(Uint16* out, const Uint8* p, ptrdiff_t step) const;
    static inline Uint16 averageOf(Uint32 sum, const Uint32* average);
    inline void filterKept(Uint16* out, const Uint8* kept, ptrdiff_t step);
    inline unsigned evenAdded() const;
    template <class Pixel>
    inline void keepColumn(int c, Pixel pixel);

    void addToSum(ColourSum* sum, Uint16 pixel) const
    {
        unsigned r, g, b;
        rgb.read(pixel, &r, &g, &b);
        sum->red += r;
        sum->green += g;
        sum->blue += b;
    }

    Uint16* sampleRow(int y) { return &samples[static_cast<size_t>(y) * static_cast<size_t>(span)]; }
    const Uint16* sampleRow(int y) const
    {
        return &samples[static_cast<size_t>(y) * static_cast<size_t>(span)];
    }

    template <class Read>
    void takeLine(int line, Read read)
    {
        if (turn.swap)
            takeColumn(line, read);
        else
            takeRow(line, read);
    }

    template <class Read>
    void takeRow(int r, Read read)
    {
        if (r > plan.rows.back())
            return;
        for (int x = 0; x <= first; ++x)
            addToSum(&sums[static_cast<size_t>(r)], read(x));
        const auto sampled = std::equal_range(plan.rows.begin(), plan.rows.end(), r);
        for (auto y = sampled.first; y != sampled.second; ++y) {
            Uint16* out = sampleRow(static_cast<int>(y - plan.rows.begin()));
            for (int i = 0; i < span; ++i)
                out[i] = read(first + i);
        }
    }

    template <class Read>
    void takeColumn(int c, Read read)
    {
        if (c <= first)
            for (size_t p = 0; p < sums.size(); ++p)
                addToSum(&sums[p], read(static_cast<int>(p)));
        if (c >= first && c - first < span)
            for (int y = 0; y < plan.height; ++y)
                sampleRow(y)[c - first] = read(plan.rows[y]);
    }

    Uint16 firstColumn(int y, Uint16 sample) const;
    void fillRow(int y, Uint16* out, unsigned* running) const;

    ShownPlan plan;
    PictureTurn turn;
    int first;  // source columns first .. first + span - 1 are kept for each shown row
    int span;
    int lastLine;    // of the decoded picture
    int lastPixel;   // of a decoded row
    int lastNeeded;  // the last line the filter reads
    const SDL_PixelFormat* screen;
    RgbReader rgb;
    ScreenPacker packer;
    ReadBack readBack;
    bool small = false;  // no box holds more than smallBox pixels
    std::vector<SmallBox> littleBoxes;  // boxes as filterSmallBoxes takes them, made for its first line
    std::vector<Uint32> averages;       // their tables
    unsigned even = 0;                  // evenAdded of littleBoxes
    std::unique_ptr<Uint16[]> samples;  // per shown row, the span of its sampled line: take's rows only
    std::unique_ptr<Uint8[]> keptRgb;   // the same as components, three a pixel: takeRgb's columns
    SDL_Surface* shown = nullptr;       // takeRgb's lines are filtered into it as they come
    std::vector<ColourSum> sums;  // per source row: columns 0 .. first
    std::vector<ColumnBox> boxes;
    std::vector<int> picked;  // turned: the decoded pixels of the sampled rows, when worth picking
};

// A builder for a decoded width x height picture turned by turn, null when the plan cannot
// take it (some sample would leave the picture).
std::unique_ptr<ShownBuilder> shownBuilder(int width, int height, const PictureTurn& turn,
                                           const SDL_PixelFormat* screen);

// The same for a picture with orientation tag `tag`, turned as orientation asks (shownTurn).
std::unique_ptr<ShownBuilder> shownBuilder(int width, int height, int orientation, int tag,
                                           const SDL_PixelFormat* screen);

#endif
