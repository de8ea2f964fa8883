// The slideshow's area filter over decoded rows: its plan, its tables, and the per-line and
// per-pixel work of the builder (shownfilter.h).
#include "shownfilter.h"

#include "screensize.h"
#include "surfaces.h"

#include <cstdint>
#include <utility>

namespace {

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

// Boxes of at most this many pixels are summed in one word (ReadBack::word).
const unsigned smallBox = 4;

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

}  // namespace

ScreenPacker::ScreenPacker(const SDL_PixelFormat* screen)
{
    SDL_PixelFormat* f = const_cast<SDL_PixelFormat*>(screen);
    for (unsigned v = 0; v < 256; ++v) {
        red[v] = static_cast<Uint16>(SDL_MapRGB(f, Uint8(v), 0, 0));
        green[v] = static_cast<Uint16>(SDL_MapRGB(f, 0, Uint8(v), 0));
        blue[v] = static_cast<Uint16>(SDL_MapRGB(f, 0, 0, Uint8(v)));
    }
}

ReadBack::ReadBack(const ScreenPacker& packer, const RgbReader& rgb)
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

ShownBuilder::ShownBuilder(ShownPlan plan, const PictureTurn& turn, int width, int height, const SDL_PixelFormat* screen)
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

inline Uint16* ShownBuilder::shownRow(int y)
{
    if (!shown) {
        shown = sdlCreateSurfaceIn(screen, plan.width, plan.height);
        sdlLock(shown);
    }
    return reinterpret_cast<Uint16*>(static_cast<Uint8*>(shown->pixels) + y * shown->pitch);
}

// What three 8-bit components count in the first column's sums, as packed and read back.
inline void ShownBuilder::addShares(ColourSum* sum, const Uint8* p) const
{
    sum->red += readBack.red[p[0]];
    sum->green += readBack.green[p[1]];
    sum->blue += readBack.blue[p[2]];
}

// Shown columns 0 .. plan.width - 1 of a sampled line whose kept pixel i has its three
// components at kept + i * step: column 0 as its own sample (finish makes it a block
// where it is one). Each box starts at the last pixel of the one before, so each pixel
// is added once to running sums (h*: up to the last pixel p, e*: p's share) and every
// box is a difference of two.
inline void ShownBuilder::filterSpan(Uint16* out, const Uint8* kept, ptrdiff_t step) const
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
inline void ShownBuilder::filterSmallBoxes(Uint16* out, const Uint8* kept, ptrdiff_t step) const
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
inline void ShownBuilder::filterEvenBoxes(Uint16* out, const Uint8* p, ptrdiff_t step) const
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

inline Uint16 ShownBuilder::averageOf(Uint32 sum, const Uint32* average)
{
    return static_cast<Uint16>(average[sum & 1023] | average[1024 + (sum >> 10 & 1023)] | average[2048 + (sum >> 20)]);
}

// The filter of a sampled line whose kept pixel i has its components at kept + i * step,
// by the fastest form that fits its boxes.
inline void ShownBuilder::filterKept(Uint16* out, const Uint8* kept, ptrdiff_t step)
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
inline unsigned ShownBuilder::evenAdded() const
{
    const unsigned added = littleBoxes.empty() ? 0 : littleBoxes.front().added;
    for (const SmallBox& box : littleBoxes)
        if (box.added != added)
            return 0;
    return added;
}

// Line `line` of the turned picture, pixel(x) giving its pixel x's three components.
template <class Pixel>
inline void ShownBuilder::filterLine(int line, Pixel pixel)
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

// Column c of the turned picture, pixel(x) giving its pixel x's three components: its part
// of the first column's sums, and its sampled pixels kept as they are, filtered by finish
// as a row's are.
template <class Pixel>
inline void ShownBuilder::keepColumn(int c, Pixel pixel)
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

bool ShownBuilder::takeRgb(int r, const Uint8* row)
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

JpegPixels ShownBuilder::pixelsRead(int r) const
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

bool ShownBuilder::takeBlitted(int r, SDL_Surface* decoded, int from, SDL_Surface* line)
{
    const Uint16* converted = static_cast<const Uint16*>(line->pixels);
    SDL_Rect part{0, static_cast<Sint16>(from), static_cast<Uint16>(decoded->w), 1};
    sdlLock(line);
    sdlLock(decoded);
    SDL_FillRect(line, nullptr, 0);
    SDL_BlitSurface(decoded, &part, line, nullptr);
    sdlUnlock(decoded);
    const bool wanted = take(r, [converted](int x) { return converted[x]; });
    sdlUnlock(line);
    return wanted;
}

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
