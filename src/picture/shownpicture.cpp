// The shown picture built row by row as the picture decodes: the slideshow's production path,
// held bit-identical to the plain form (plainshown) by the tests.
#include "shownpicture.h"

#include "divisor.h"
#include "jpegrows.h"
#include "picturecheck.h"
#include "picturegeometry.h"
#include "pictureheader.h"
#include "plainshown.h"
#include "pngpixels.h"
#include "pngrows.h"
#include "screensize.h"
#include "surfaces.h"
#include "wholepicture.h"

#include <SDL_image.h>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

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

// The plan for a width x height picture (as turned for the screen).
ShownPlan shownPlan(int width, int height)
{
    ShownPlan plan{false, 0, 0, {}, {}};
    const ScaleGeometry g = shownGeometry(width, height);
    if (g.valid) {
        plan.width = g.width < kScreenWidth ? g.width : kScreenWidth;
        plan.height = g.height;
        Sint32 u = g.x0;
        for (int x = 0; x < plan.width; ++x, u += g.c)
            plan.cols.push_back(u >> 16);
        Sint32 v = g.y0;
        for (int y = 0; y < plan.height; ++y, v += g.c)
            plan.rows.push_back(v >> 16);
        plan.valid = plan.cols.front() >= 0 && plan.cols.back() < width && plan.rows.front() >= 0
                     && plan.rows.back() < height;
    }
    return plan;
}

// 8-bit components into the screen's format: SDL_MapRGB's numbers, which on a format without
// alpha are also what SDL's blit packs (each component's top bits). One table per component,
// so a pixel costs three loads and two ors.
class ScreenPacker {
public:
    explicit ScreenPacker(const SDL_PixelFormat* screen)
    {
        SDL_PixelFormat* f = const_cast<SDL_PixelFormat*>(screen);
        for (unsigned v = 0; v < 256; ++v) {
            red[v] = static_cast<Uint16>(SDL_MapRGB(f, Uint8(v), 0, 0));
            green[v] = static_cast<Uint16>(SDL_MapRGB(f, 0, Uint8(v), 0));
            blue[v] = static_cast<Uint16>(SDL_MapRGB(f, 0, 0, Uint8(v)));
        }
    }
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

// The boxes of shown columns 1 and on; columns rise, so a box is cols[x - 1] .. cols[x], or the
// one pixel cols[x] when they are equal.
std::vector<ColumnBox> columnBoxes(const std::vector<int>& cols, int first)
{
    std::vector<ColumnBox> boxes;
    for (size_t x = 1; x < cols.size(); ++x) {
        const int from = std::min(cols[x - 1], cols[x]);
        // A step fits 16.16, so a box holds at most 2^15 + 1 pixels: sums stay below 2^24.
        const unsigned count = static_cast<unsigned>(cols[x] - from + 1);
        boxes.push_back(ColumnBox{from - first, count, divisorFor(count)});
    }
    return boxes;
}

// What a component of an 8-bit red, green, blue pixel counts in the filter's sums once packed
// into the screen's format and read back: one table per component.
struct ReadBack {
    ReadBack(const ScreenPacker& packer, const RgbReader& rgb)
    {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned r, g, b;
            rgb.read(packer.pack(v, 0, 0), &r, &g, &b);
            red[v] = r;
            rgb.read(packer.pack(0, v, 0), &r, &g, &b);
            green[v] = g;
            rgb.read(packer.pack(0, 0, v), &r, &g, &b);
            blue[v] = b;
            word[v] = red[v];
            word[256 + v] = green[v] << 10;
            word[512 + v] = blue[v] << 20;
        }
    }
    unsigned red[256], green[256], blue[256];
    // The three shares side by side in one word, 10 bits each, for sums of up to four pixels:
    // word[v] for red v, word[256 + v] for green, word[512 + v] for blue.
    Uint32 word[768];
};

// Boxes of at most this many pixels are summed in one word (ReadBack::word).
const unsigned smallBox = 4;

// A box of at most smallBox pixels: how many pixels it adds to the last one of the box before
// it, and for more than one pixel, the screen pixel's bits for every sum in a word of shares
// (average[k * 1024 + s]: component k's bits for its sum s), null for one.
struct SmallBox {
    unsigned added;
    const Uint32* average;
};

// The small boxes of boxes (every one holding at most smallBox pixels), with their average
// tables in *tables, which they point into.
std::vector<SmallBox> smallBoxes(const std::vector<ColumnBox>& boxes, const ScreenPacker& packer,
                                 std::vector<Uint32>* tables)
{
    tables->assign((smallBox + 1) * 3 * 1024, 0);
    bool made[smallBox + 1] = {};
    std::vector<SmallBox> small;
    for (const ColumnBox& box : boxes) {
        const unsigned c = box.count;
        Uint32* average = &(*tables)[c * 3 * 1024];
        for (unsigned s = 0; c > 1 && !made[c] && s <= 255 * c; ++s) {
            average[s] = packer.pack(s / c, 0, 0);
            average[1024 + s] = packer.pack(0, s / c, 0);
            average[2048 + s] = packer.pack(0, 0, s / c);
        }
        made[c] = true;
        small.push_back(SmallBox{c - 1, c > 1 ? average : nullptr});
    }
    return small;
}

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
    ShownBuilder(ShownPlan plan, const PictureTurn& turn, int width, int height, const SDL_PixelFormat* screen)
        : plan(std::move(plan)), turn(turn), first(this->plan.cols.front()), span(this->plan.cols.back() - first + 1),
          lastLine(height - 1), lastPixel(width - 1), lastNeeded(turn.swap ? first + span - 1 : this->plan.rows.back()),
          screen(screen), rgb(screen), packer(screen), readBack(packer, rgb), boxes(columnBoxes(this->plan.cols, first))
    {
        sums.resize(static_cast<size_t>(this->plan.rows.back()) + 1, ColourSum{0, 0, 0});
        small = std::all_of(boxes.begin(), boxes.end(), [](const ColumnBox& box) { return box.count <= smallBox; });
        // A turned picture's sampled rows are pixels of each decoded row: worth picking where
        // they are fewer than the row's pixels.
        if (turn.swap && this->plan.rows.size() < static_cast<size_t>(width))
            for (int row : this->plan.rows)
                picked.push_back(turn.flipX ? lastPixel - row : row);
    }
    ~ShownBuilder() { SDL_FreeSurface(shown); }
    ShownBuilder(const ShownBuilder&) = delete;
    ShownBuilder& operator=(const ShownBuilder&) = delete;

    // Decoded row r as 8-bit red, green, blue triples. False once no later row is needed.
    bool takeRgb(int r, const Uint8* row)
    {
        const int line = turn.flipY ? lastLine - r : r;
        if (turn.swap) {
            if (turn.flipX)
                keepColumn(line, [row, this](int x) { return row + 3 * (lastPixel - x); });
            else
                keepColumn(line, [row](int x) { return row + 3 * x; });
        } else if (line <= plan.rows.back()) {
            if (turn.flipX)
                filterLine(line, [row, this](int x) { return row + 3 * (lastPixel - x); });
            else
                filterLine(line, [row](int x) { return row + 3 * x; });
        }
        return turn.flipY ? line > 0 : line < lastNeeded;
    }

    // Which of decoded row r's pixels takeRgb reads.
    JpegPixels pixelsRead(int r) const
    {
        const int line = turn.flipY ? lastLine - r : r;
        if (turn.swap) {
            // A column of the turned picture: all of it down to its last sampled row for the
            // first column's sums, else its sampled rows, or nothing past the last one kept.
            if (line > lastNeeded)
                return JpegPixels{0, nullptr, 0};
            if (line > first && !picked.empty())
                return JpegPixels{0, picked.data(), static_cast<int>(picked.size())};
            return JpegPixels{turn.flipX ? lastPixel + 1 : plan.rows.back() + 1, nullptr, 0};
        }
        if (turn.flipX)
            return JpegPixels{lastPixel + 1, nullptr, 0};
        if (line > plan.rows.back())
            return JpegPixels{0, nullptr, 0};
        const bool sampled = std::binary_search(plan.rows.begin(), plan.rows.end(), line);
        return JpegPixels{sampled ? first + span : first + 1, nullptr, 0};
    }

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

    // The shown picture, the caller's to free.
    SDL_Surface* finish();
    // The screen's packing, for the callers that pack decoded pixels as they read them.
    const ScreenPacker& screenPacker() const { return packer; }

private:
    Uint16* shownRow(int y)
    {
        if (!shown) {
            shown = sdlCreateSurfaceIn(screen, plan.width, plan.height);
            sdlLock(shown);
        }
        return reinterpret_cast<Uint16*>(static_cast<Uint8*>(shown->pixels) + y * shown->pitch);
    }

    // What three 8-bit components count in the first column's sums, as packed and read back.
    void addShares(ColourSum* sum, const Uint8* p) const
    {
        sum->red += readBack.red[p[0]];
        sum->green += readBack.green[p[1]];
        sum->blue += readBack.blue[p[2]];
    }

    // Line `line` of the turned picture, pixel(x) giving its pixel x's three components.
    template <class Pixel>
    void filterLine(int line, Pixel pixel)
    {
        ColourSum& sum = sums[static_cast<size_t>(line)];
        for (int x = 0; x <= first; ++x)
            addShares(&sum, pixel(x));
        const auto sampled = std::equal_range(plan.rows.begin(), plan.rows.end(), line);
        if (sampled.first == sampled.second)
            return;
        const int y = static_cast<int>(sampled.first - plan.rows.begin());
        Uint16* out = shownRow(y);
        filterKept(out, pixel(first), turn.flipX ? -3 : 3);
        // An enlarged picture samples a line more than once: the same but for column 0, which finish sets.
        for (int more = y + 1; more < y + static_cast<int>(sampled.second - sampled.first); ++more)
            std::copy(out, out + plan.width, shownRow(more));
    }

    // Shown columns 0 .. plan.width - 1 of a sampled line whose kept pixel i has its three
    // components at kept + i * step: column 0 as its own sample (finish makes it a block
    // where it is one). Each box starts at the last pixel of the one before, so each pixel
    // is added once to running sums (h*: up to the last pixel p, e*: p's share) and every
    // box is a difference of two.
    void filterSpan(Uint16* out, const Uint8* kept, ptrdiff_t step) const
    {
        const unsigned *red = readBack.red, *green = readBack.green, *blue = readBack.blue;
        const Uint8* p = kept;
        out[0] = packer.pack(p[0], p[1], p[2]);
        unsigned er = red[p[0]], eg = green[p[1]], eb = blue[p[2]];
        unsigned hr = er, hg = eg, hb = eb;
        const ColumnBox* box = boxes.data();
        for (int x = 1; x < plan.width; ++x, ++box) {
            const unsigned fr = hr - er, fg = hg - eg, fb = hb - eb;
            for (unsigned n = box->count; n > 1; --n) {
                p += step;
                er = red[p[0]];
                eg = green[p[1]];
                eb = blue[p[2]];
                hr += er;
                hg += eg;
                hb += eb;
            }
            if (box->count > 1) {
                const Divisor& d = box->divisor;
                out[x] = packer.pack(d.divide(hr - fr), d.divide(hg - fg), d.divide(hb - fb));
            } else {
                out[x] = packer.pack(p[0], p[1], p[2]);
            }
        }
    }

    // filterSpan where no box holds more than smallBox pixels: each box's sums in one word.
    void filterSmallBoxes(Uint16* out, const Uint8* kept, ptrdiff_t step) const
    {
        const Uint32 *red = readBack.word, *green = red + 256, *blue = red + 512;
        const Uint8* p = kept;
        *out++ = packer.pack(p[0], p[1], p[2]);
        Uint32 share = red[p[0]] + green[p[1]] + blue[p[2]];
        const SmallBox* end = littleBoxes.data() + littleBoxes.size();
        for (const SmallBox* box = littleBoxes.data(); box != end; ++box, ++out) {
            Uint32 sum = share;
            switch (box->added) {
            case 3:
                p += step;
                sum += red[p[0]] + green[p[1]] + blue[p[2]];
                // fall through
            case 2:
                p += step;
                sum += red[p[0]] + green[p[1]] + blue[p[2]];
                // fall through
            case 1:
                p += step;
                share = red[p[0]] + green[p[1]] + blue[p[2]];
                sum += share;
                break;
            default:
                break;
            }
            if (box->average)
                *out = averageOf(sum, box->average);
            else
                *out = packer.pack(p[0], p[1], p[2]);
        }
    }

    // filterSmallBoxes where every box adds Added pixels, all with the same average table:
    // the slideshow's common case of a whole number of pixels per shown pixel.
    template <unsigned Added>
    void filterEvenBoxes(Uint16* out, const Uint8* p, ptrdiff_t step) const
    {
        const Uint32 *red = readBack.word, *green = red + 256, *blue = red + 512;
        const Uint32* average = littleBoxes.front().average;
        *out = packer.pack(p[0], p[1], p[2]);
        Uint32 share = red[p[0]] + green[p[1]] + blue[p[2]];
        for (Uint16 *o = out + 1, *end = out + plan.width; o != end; ++o) {
            Uint32 sum = share;
            for (unsigned n = 1; n < Added; ++n) {
                p += step;
                sum += red[p[0]] + green[p[1]] + blue[p[2]];
            }
            p += step;
            share = red[p[0]] + green[p[1]] + blue[p[2]];
            *o = averageOf(sum + share, average);
        }
    }

    static Uint16 averageOf(Uint32 sum, const Uint32* average)
    {
        return static_cast<Uint16>(average[sum & 1023] | average[1024 + (sum >> 10 & 1023)] | average[2048 + (sum >> 20)]);
    }

    // The filter of a sampled line whose kept pixel i has its components at kept + i * step,
    // by the fastest form that fits its boxes.
    void filterKept(Uint16* out, const Uint8* kept, ptrdiff_t step)
    {
        if (small && littleBoxes.empty()) {
            littleBoxes = smallBoxes(boxes, packer, &averages);
            even = evenAdded();
        }
        if (even == 1)
            filterEvenBoxes<1>(out, kept, step);
        else if (even == 2)
            filterEvenBoxes<2>(out, kept, step);
        else if (small)
            filterSmallBoxes(out, kept, step);
        else
            filterSpan(out, kept, step);
    }

    // How many pixels every small box adds, when that is the same for all and at least one; else 0.
    unsigned evenAdded() const
    {
        const unsigned added = littleBoxes.empty() ? 0 : littleBoxes.front().added;
        for (const SmallBox& box : littleBoxes)
            if (box.added != added)
                return 0;
        return added;
    }

    void addToSum(ColourSum* sum, Uint16 pixel) const
    {
        unsigned r, g, b;
        rgb.read(pixel, &r, &g, &b);
        sum->red += r;
        sum->green += g;
        sum->blue += b;
    }

    // Column c of the turned picture, pixel(x) giving its pixel x's three components: its part
    // of the first column's sums, and its sampled pixels kept as they are, filtered by finish
    // as a row's are.
    template <class Pixel>
    void keepColumn(int c, Pixel pixel)
    {
        if (c <= first)
            for (size_t p = 0; p < sums.size(); ++p)
                addShares(&sums[p], pixel(static_cast<int>(p)));
        if (c < first || c - first >= span)
            return;
        if (!keptRgb)  // every component is written by the columns as they arrive: nothing to clear
            keptRgb.reset(new Uint8[3 * static_cast<size_t>(span) * static_cast<size_t>(plan.height)]);
        const size_t stride = 3 * static_cast<size_t>(span);
        Uint8* out = &keptRgb[3 * static_cast<size_t>(c - first)];
        for (int y = 0; y < plan.height; ++y, out += stride) {
            const Uint8* p = pixel(plan.rows[static_cast<size_t>(y)]);
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
        }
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

// The block of columns 0 .. first over the rows from the previous sample row to this one;
// sample, the row's own pixel at column first, where that block is the one pixel.
Uint16 ShownBuilder::firstColumn(int y, Uint16 sample) const
{
    const int sy = plan.rows[static_cast<size_t>(y)];
    const int prevY = y > 0 ? plan.rows[static_cast<size_t>(y) - 1] : 0;
    if (first == 0 && sy == prevY)
        return sample;
    uint64_t red = 0, green = 0, blue = 0;
    for (int r = prevY; r <= sy; ++r) {
        red += sums[static_cast<size_t>(r)].red;
        green += sums[static_cast<size_t>(r)].green;
        blue += sums[static_cast<size_t>(r)].blue;
    }
    const uint64_t count = uint64_t(first + 1) * uint64_t(sy - prevY + 1);
    return packer.pack(unsigned(red / count), unsigned(green / count), unsigned(blue / count));
}

// running: room for the sampled row's running sums, 3 * (span + 1) values.
void ShownBuilder::fillRow(int y, Uint16* out, unsigned* running) const
{
    // Boxes overlap (each shares its first column with the one before), so each pixel is read
    // once into running sums and every box is a difference of two.
    const Uint16* in = sampleRow(y);
    rgb.prefixSums(in, static_cast<unsigned>(span), running);
    out[0] = firstColumn(y, in[0]);
    for (size_t x = 1; x < static_cast<size_t>(plan.width); ++x) {
        const ColumnBox& box = boxes[x - 1];
        const unsigned* low = running + 3 * box.from;
        const unsigned* high = low + 3 * box.count;
        if (box.count > 1) {
            const Divisor& d = box.divisor;
            out[x] = packer.pack(d.divide(high[0] - low[0]), d.divide(high[1] - low[1]), d.divide(high[2] - low[2]));
        } else {
            out[x] = in[box.from];
        }
    }
}

SDL_Surface* ShownBuilder::finish()
{
    if (keptRgb) {
        for (int y = 0; y < plan.height; ++y) {
            Uint16* out = shownRow(y);
            filterKept(out, &keptRgb[3 * static_cast<size_t>(y) * static_cast<size_t>(span)], 3);
            out[0] = firstColumn(y, out[0]);
        }
    } else if (samples) {
        std::vector<unsigned> rowSums(3 * (static_cast<size_t>(span) + 1));
        for (int y = 0; y < plan.height; ++y)
            fillRow(y, shownRow(y), rowSums.data());
    } else {
        for (int y = 0; y < plan.height; ++y) {
            Uint16* out = shownRow(y);
            out[0] = firstColumn(y, out[0]);
        }
    }
    SDL_Surface* result = shown;
    shown = nullptr;
    sdlUnlock(result);
    return result;
}

// Where red, green and blue lie in a decoded pixel of 24 or 32 bits whose components are
// whole bytes, with no palette, alpha or colour key: the pixels the packer turns into exactly
// what SDL's blit makes. False for every other format, which SDL converts itself.
bool byteOffsets(const SDL_Surface* decoded, int offsets[3])
{
    const SDL_PixelFormat* f = decoded->format;
    const int bytes = f->BytesPerPixel;
    bool whole = (bytes == 3 || bytes == 4) && !f->palette && f->Amask == 0
                 && (decoded->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA)) == 0;
    const Uint32 masks[3] = {f->Rmask, f->Gmask, f->Bmask};
    const int shifts[3] = {f->Rshift, f->Gshift, f->Bshift};
    for (int i = 0; whole && i < 3; ++i) {
        whole = shifts[i] % 8 == 0 && shifts[i] / 8 < bytes && masks[i] == Uint32(0xFF) << shifts[i];
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
        offsets[i] = shifts[i] / 8;
#else
        offsets[i] = bytes - 1 - shifts[i] / 8;
#endif
    }
    return whole;
}

// Row y of the picture from its component bytes at row, each pixel packed as it is read.
bool takePacked(const Uint8* row, int bytesPerPixel, const int offsets[3], int y, ShownBuilder* builder)
{
    const ScreenPacker& packer = builder->screenPacker();
    const int r = offsets[0], g = offsets[1], b = offsets[2];
    return builder->take(y, [&](int x) {
        const Uint8* p = row + x * bytesPerPixel;
        return packer.pack(p[r], p[g], p[b]);
    });
}

// Row y of the picture from row `from` of decoded, converted whole by SDL's own blit onto
// black in line (one row in the screen's format, as wide as decoded).
bool takeBlitted(SDL_Surface* decoded, int from, SDL_Surface* line, int y, ShownBuilder* builder)
{
    const Uint16* converted = static_cast<const Uint16*>(line->pixels);
    SDL_Rect part{0, static_cast<Sint16>(from), static_cast<Uint16>(decoded->w), 1};
    sdlLock(line);
    sdlLock(decoded);
    SDL_FillRect(line, nullptr, 0);
    SDL_BlitSurface(decoded, &part, line, nullptr);
    sdlUnlock(decoded);
    const bool wanted = builder->take(y, [converted](int x) { return converted[x]; });
    sdlUnlock(line);
    return wanted;
}

// Feeds the decoded rows to builder, each pixel packed from its component bytes as it is read.
void feedPacked(SDL_Surface* decoded, const int offsets[3], ShownBuilder* builder)
{
    sdlLock(decoded);
    bool wanted = true;
    for (int y = 0; wanted && y < decoded->h; ++y)
        wanted = takePacked(static_cast<const Uint8*>(decoded->pixels) + y * decoded->pitch,
                            decoded->format->BytesPerPixel, offsets, y, builder);
    sdlUnlock(decoded);
}

// Feeds the decoded rows to builder, each converted whole by SDL's own blit onto black.
void feedBlitted(SDL_Surface* decoded, ShownBuilder* builder, const SDL_PixelFormat* screen)
{
    SDL_Surface* line = sdlCreateSurfaceIn(screen, decoded->w, 1);
    bool wanted = true;
    for (int r = 0; wanted && r < decoded->h; ++r)
        wanted = takeBlitted(decoded, r, line, r, builder);
    SDL_FreeSurface(line);
}

// A builder for a decoded width x height picture with orientation tag `tag`, null when the
// plan cannot take it.
std::unique_ptr<ShownBuilder> shownBuilder(int width, int height, const PictureTurn& turn, const SDL_PixelFormat* screen)
{
    ShownPlan plan = turn.swap ? shownPlan(height, width) : shownPlan(width, height);
    if (!plan.valid)
        return nullptr;
    return std::make_unique<ShownBuilder>(std::move(plan), turn, width, height, screen);
}

std::unique_ptr<ShownBuilder> shownBuilder(int width, int height, int orientation, int tag,
                                           const SDL_PixelFormat* screen)
{
    return shownBuilder(width, height, shownTurn(tag, orientation, width, height), screen);
}

struct JpegShown {
    int orientation;
    int tag;
    const SDL_PixelFormat* screen;
    PictureTurn turn;  // chosen by the declared size, so a reduced decode turns as the whole would
    std::unique_ptr<ShownBuilder> builder;
};

// A large JPEG is decoded only as finely as the screen shows it: libjpeg's reduced inverse
// transform both costs less than a full one and averages each block, where the filter
// alone would read one row in many.
int reduceJpeg(void* context, int width, int height)
{
    JpegShown* shown = static_cast<JpegShown*>(context);
    shown->turn = shownTurn(shown->tag, shown->orientation, width, height);
    return shownReduction(width, height, shown->turn);
}

bool startJpeg(void* context, int width, int height)
{
    JpegShown* shown = static_cast<JpegShown*>(context);
    shown->builder = shownBuilder(width, height, shown->turn, shown->screen);
    return shown->builder != nullptr;
}

JpegPixels jpegPixels(void* context, int y)
{
    return static_cast<JpegShown*>(context)->builder->pixelsRead(y);
}

bool jpegRow(void* context, int y, const Uint8* rgb)
{
    return static_cast<JpegShown*>(context)->builder->takeRgb(y, rgb);
}

// IMG_Load reads a file as JPEG by its content, except that a name ending in ".tga" goes to
// the TGA reader first.
bool readAsJpeg(int fd, const std::string& name)
{
    if (hasTgaName(name))
        return false;
    SDL_RWops* in = pictureStream(fd);
    const bool jpeg = in && IMG_isJPG(in);
    if (in)
        SDL_RWclose(in);
    return jpeg;
}

// Null when fd holds no JPEG this decoder takes, or libjpeg refused it: IMG_Load then decides.
SDL_Surface* loadJpegRows(int fd, int orientation, int tag, const SDL_PixelFormat* screen)
{
    JpegShown shown{orientation, tag, screen, PictureTurn{false, false, false}, nullptr};
    const JpegRowSink sink{&shown, reduceJpeg, startJpeg, jpegPixels, jpegRow};
    SDL_Surface* result = nullptr;
    if (readJpegRows(fd, sink) == JpegRows::decoded && shown.builder)
        result = shown.builder->finish();
    return result;
}

// A PNG's rows arrive in IMG_Load's format; each pixel the builder reads is converted as SDL's
// blit of a row of IMG_Load's surface would convert it.
struct PngShown {
    int orientation;
    int tag;
    const SDL_PixelFormat* screen;
    std::unique_ptr<ShownBuilder> builder;
    std::unique_ptr<PngPixels> pixels;
    SDL_Surface* line;  // the blitted row, for a format no converter covers
};

bool startPng(void* context, SDL_Surface* row, int height)
{
    PngShown* shown = static_cast<PngShown*>(context);
    shown->builder = shownBuilder(row->w, height, shown->orientation, shown->tag, shown->screen);
    if (shown->builder) {
        shown->pixels = std::make_unique<PngPixels>(row, shown->screen);
        if (!shown->pixels->covered())
            shown->line = sdlCreateSurfaceIn(shown->screen, row->w, 1);
    }
    return shown->builder != nullptr;
}

bool pngRow(void* context, int y, SDL_Surface* row)
{
    PngShown* shown = static_cast<PngShown*>(context);
    if (!shown->pixels->covered())
        return takeBlitted(row, 0, shown->line, y, shown->builder.get());
    ShownBuilder* builder = shown->builder.get();
    sdlLock(row);
    const bool wanted = shown->pixels->withReader(static_cast<const Uint8*>(row->pixels), builder->screenPacker(),
                                                 [builder, y](auto read) { return builder->take(y, read); });
    sdlUnlock(row);
    return wanted;
}

// The shown picture of a non-interlaced PNG, decoded row by row; *declined when fd holds
// something else, which IMG_Load then decides. A PNG libpng refuses fails here as there.
SDL_Surface* loadPngRows(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen,
                         bool* declined)
{
    PngShown shown{orientation, tag, screen, nullptr, nullptr, nullptr};
    const PngRows result = hasTgaName(name) ? PngRows::declined : readPngRows(fd, PngRowSink{&shown, startPng, pngRow});
    SDL_FreeSurface(shown.line);
    *declined = result == PngRows::declined;
    return result == PngRows::decoded ? shown.builder->finish() : nullptr;
}

// Through SDL_image; a picture the plan cannot take goes the plain way from the same decode.
SDL_Surface* loadDecoded(int fd, const std::string& name, int orientation, int tag, const SDL_PixelFormat* screen)
{
    SDL_Surface* decoded = decodePicture(fd, name);
    SDL_Surface* shown = nullptr;
    if (decoded && decoded->w >= 1 && decoded->h >= 1) {
        shown = shownFromDecoded(decoded, orientation, tag, screen);
        if (!shown)
            shown = shownPlainFromDecoded(decoded, orientation, tag, screen);
    }
    SDL_FreeSurface(decoded);
    return shown;
}

}  // namespace

SDL_Surface* shownFromDecoded(SDL_Surface* decoded, int orientation, int tag, const SDL_PixelFormat* screen)
{
    std::unique_ptr<ShownBuilder> builder = shownBuilder(decoded->w, decoded->h, orientation, tag, screen);
    if (!builder)
        return nullptr;
    int offsets[3];
    if (byteOffsets(decoded, offsets))
        feedPacked(decoded, offsets, builder.get());
    else
        feedBlitted(decoded, builder.get(), screen);
    return builder->finish();
}

SDL_Surface* loadShownPicture(int fd, const std::string& name, int orientation, const SDL_PixelFormat* screen)
{
    const PictureHeader header = readPictureHeader(fd, name);
    if (!header.complete)
        return nullptr;
    const int tag = header.orientation;
    if (readAsJpeg(fd, name)) {
        SDL_Surface* shown = loadJpegRows(fd, orientation, tag, screen);
        return shown ? shown : loadDecoded(fd, name, orientation, tag, screen);
    }
    bool declined = false;
    SDL_Surface* shown = loadPngRows(fd, name, orientation, tag, screen, &declined);
    return declined ? loadDecoded(fd, name, orientation, tag, screen) : shown;
}

SDL_Surface* loadShownPicture(const std::string& file, int orientation, const SDL_PixelFormat* screen)
{
    const int fd = openRegular(file);
    SDL_Surface* shown = fd >= 0 ? loadShownPicture(fd, file, orientation, screen) : nullptr;
    if (fd >= 0)
        close(fd);
    return shown;
}
