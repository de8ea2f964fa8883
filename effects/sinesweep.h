// The sine sweep of the two sine scrolls: rows start from the bottom one after another and
// each slows to a stop along a quarter sine; the two differ only in how a row is drawn.
#ifndef DOVA_SINESWEEP_H
#define DOVA_SINESWEEP_H

#include "blitspan.h"
#include "effectloop.h"

#include <algorithm>
#include <cmath>

// A sweep moves through twice as many positions as the screen has rows.
const int kSweepRows = 240;
const int kSweepPositions = 2 * kSweepRows;
// π/480 to the digits the sweep was tuned with: a quarter sine over the last 240 positions.
const double kSweepRadiansPerRow = 0.006545;

// Offset of a row by its index plus the sweep position: -width (clipped away, the row keeps
// what the screen shows) for the first kSweepRows entries, then a quarter sine rising
// 0..width - 1.
inline void buildSweepOffsets(int (&offsets)[kSweepPositions], int width)
{
    for (int i = 0; i < kSweepRows; ++i) {
        offsets[i] = -width;
        offsets[kSweepRows + i] = int((std::sin(i * kSweepRadiansPerRow) + 1.0) * double(width)) - width;
    }
}

// The blits of one frame, kept instead of made. Sweep row y's blits (two rows high, from
// screen row y down) land in screen rows y and y + 1 only, so a screen row is the last of
// the blits of sweep rows y - 1 and y that reach it, each pixel from the last blit over it.
class SweepFrame {
public:
    static const int kRows = kSweepRows;
    static const int kBlitsPerRow = 2;

    explicit SweepFrame(SDL_Surface* screen) : screen(screen) {}
    void clear() { std::fill(count, count + kRows, 0); }
    void blit(int row, SDL_Surface* src, SDL_Rect* srcRect, SDL_Rect* dstRect)
    {
        const ClippedBlit at = clipBlit(src, srcRect, screen, dstRect);
        if (at.w > 0 && at.h > 0 && count[row] < kBlitsPerRow)
            blits[row][count[row]++] = {src, at};
    }
    // Writes each screen row once from the blits that reach it.
    void paint() const
    {
        Uint16* out = static_cast<Uint16*>(screen->pixels);
        const int rows = std::min(kRows + 1, screen->h);
        for (int y = 0; y < rows; ++y, out += screen->pitch / 2) {
            RowLayer layers[2 * kBlitsPerRow];
            int n = 0;
            for (int row = std::max(0, y - 1); row <= std::min(y, kRows - 1); ++row)
                for (int i = 0; i < count[row]; ++i)
                    n += layerOf(blits[row][i], y, &layers[n]);
            paintRow(out, 0, screen->w, layers, n);
        }
    }

private:
    struct Kept {
        SDL_Surface* src;
        ClippedBlit at;
    };
    static int layerOf(const Kept& k, int y, RowLayer* layer)
    {
        if (y < k.at.dstY || y >= k.at.dstY + k.at.h)
            return 0;
        const Uint16* row = static_cast<const Uint16*>(k.src->pixels)
            + (k.at.srcY + y - k.at.dstY) * (k.src->pitch / 2);
        *layer = {row, k.at.srcX - k.at.dstX, k.at.dstX, k.at.dstX + k.at.w};
        return 1;
    }

    SDL_Surface* screen;
    Kept blits[kRows][kBlitsPerRow];
    int count[kRows] = {};
};

// drawRow(y, o, blit) draws sweep row y with the row offset o by calling
// blit(src, srcRect, dstRect) at most twice, as it would call SDL_BlitSurface onto the
// screen. When every blit is a plain copy the rows are kept and the screen written once per
// row; otherwise SDL blits them.
template <class DrawRow>
inline void runSineSweep(SDL_Surface* screen, SDL_Surface* oldFrame, SDL_Surface* newFrame,
                         DrawRow drawRow)
{
    int offsets[kSweepPositions];
    buildSweepOffsets(offsets, screen->w);
    int position = 0;
    int previous = 0;
    SweepFrame frame(screen);
    // The clock never goes back, so the passes that read 0 all come first and leave
    // previous at its start value: it need only be taken on the passes that draw.
    runEffectLoop(screen, screen->w, [&](int v) {
        if (position < kSweepPositions) {
            const bool kept = copiesPlainly(oldFrame, screen) && copiesPlainly(newFrame, screen);
            frame.clear();
            for (int y = 0; y < kSweepRows; ++y) {
                if (y + position < 0 || y + position >= kSweepPositions)
                    continue;
                if (kept)
                    drawRow(y, offsets[y + position], [&](SDL_Surface* src, SDL_Rect* s, SDL_Rect* d) {
                        frame.blit(y, src, s, d);
                    });
                else
                    drawRow(y, offsets[y + position], [&](SDL_Surface* src, SDL_Rect* s, SDL_Rect* d) {
                        SDL_BlitSurface(src, s, screen, d);
                    });
            }
            if (kept)
                frame.paint();
            // Past the last position nothing more is drawn; the bounds keep a runaway clock
            // in range.
            position = int(std::clamp(position + 2LL * (v - previous), 0LL,
                                      static_cast<long long>(kSweepPositions)));
        }
        previous = v;
    });
}

#endif
