// Adam7's passes put together into rows, holding only what each row's reader reads: the odd
// rows come whole in the last pass and are handed on as they come, the even ones are
// finished by the last pass with columns in them (the sixth, unless the picture is narrow).
#include "pngpasses.h"

#include <cstring>

namespace {

const int kPasses = 7;
const int kRowStart[kPasses] = {0, 0, 4, 0, 2, 0, 1};
const int kRowStep[kPasses] = {8, 8, 8, 4, 4, 2, 2};
const int kColumnStart[kPasses] = {0, 4, 0, 2, 0, 1, 0};
const int kColumnStep[kPasses] = {8, 8, 4, 4, 2, 2, 1};

int count(int size, int start, int step)
{
    return size > start ? (size - start + step - 1) / step : 0;
}

}  // namespace

PassRows::PassRows(SDL_Surface* row, int height, RowPixels pixels, void* context,
                   bool (*done)(void* context, int y, SDL_Surface* row))
    : row(row), width(row->w), bytes(row->format->BytesPerPixel), pixels(pixels), context(context), done(done),
      held(static_cast<size_t>(height))
{
}

int PassRows::passColumns(int pass, int width)
{
    return count(width, kColumnStart[pass], kColumnStep[pass]);
}

int PassRows::passRows(int pass, int height)
{
    return count(height, kRowStart[pass], kRowStep[pass]);
}

// The last pass that brings pixels of row y.
int PassRows::lastPass(int y) const
{
    int last = 0;
    for (int p = 0; p < kPasses; ++p)
        if (y >= kRowStart[p] && (y - kRowStart[p]) % kRowStep[p] == 0 && passColumns(p, width) > 0)
            last = p;
    return last;
}

void PassRows::take(int pass, int i, const Uint8* passPixels)
{
    const int y = kRowStart[pass] + i * kRowStep[pass];
    const JpegPixels read = pixels ? pixels(context, y) : JpegPixels{width, nullptr, 0};
    if (read.leading <= 0 && read.count <= 0)
        return;
    if (pass == kPasses - 1) {  // a whole row
        memcpy(row->pixels, passPixels, static_cast<size_t>(width) * static_cast<size_t>(bytes));
        done(context, y, row);
        return;
    }
    keep(pass, y, passPixels, read);
    if (pass == lastPass(y))
        finish(y, read);
}

// The pixels of pass p's row that row y's reader reads, in their places among the held ones.
void PassRows::keep(int pass, int y, const Uint8* passPixels, const JpegPixels& read)
{
    std::unique_ptr<Uint8[]>& kept = held[static_cast<size_t>(y)];
    const size_t leading = static_cast<size_t>(read.leading);
    if (!kept)
        kept.reset(new Uint8[(leading + static_cast<size_t>(read.count)) * static_cast<size_t>(bytes)]);
    const int start = kColumnStart[pass], step = kColumnStep[pass];
    const size_t b = static_cast<size_t>(bytes);
    for (int x = start, j = 0; x < read.leading; x += step, ++j)
        memcpy(&kept[static_cast<size_t>(x) * b], passPixels + static_cast<size_t>(j) * b, b);
    for (int k = 0; k < read.count; ++k) {
        const int x = read.picked[k];
        if (x >= start && (x - start) % step == 0)
            memcpy(&kept[(leading + static_cast<size_t>(k)) * b], passPixels + static_cast<size_t>((x - start) / step) * b, b);
    }
}

// Row y's held pixels in their places on the row surface, handed on, and let go.
void PassRows::finish(int y, const JpegPixels& read)
{
    std::unique_ptr<Uint8[]> kept = std::move(held[static_cast<size_t>(y)]);
    Uint8* out = static_cast<Uint8*>(row->pixels);
    const size_t b = static_cast<size_t>(bytes), leading = static_cast<size_t>(read.leading);
    memcpy(out, kept.get(), leading * b);
    for (int k = 0; k < read.count; ++k)
        memcpy(out + static_cast<size_t>(read.picked[k]) * b, &kept[(leading + static_cast<size_t>(k)) * b], b);
    done(context, y, row);
}
