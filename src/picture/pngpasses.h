// An interlaced PNG's seven passes put together into rows, keeping of each row only the
// pixels its reader reads until the row's last pass brings the rest.
#ifndef DOVA_PNGPASSES_H
#define DOVA_PNGPASSES_H

#include "jpegrows.h"

#include <SDL.h>
#include <memory>
#include <vector>

// Which pixels of row y the reader reads (as JpegPixels tells them); null: all of them.
using RowPixels = JpegPixels (*)(void* context, int y);

// What the passes deliver for one picture. Each pass's rows arrive in order, passes in order,
// as libpng reads them without its de-interlacing: pass p's row i holds the pixels of
// row passRow(p, i) at the columns passColumn(p, j), already in the row surface's format.
class PassRows {
public:
    // row: the one-row surface every finished row is handed over in (only the pixels read of
    // it are set); done(context, y, row) gets each row read once, when its last pass has come
    // (what it returns does not matter: every pass is read all the same).
    PassRows(SDL_Surface* row, int height, RowPixels pixels, void* context,
             bool (*done)(void* context, int y, SDL_Surface* row));

    // The number of pixels of pass p (0-6) in each row and of rows in the pass: libpng skips
    // a pass that has none of either.
    static int passColumns(int pass, int width);
    static int passRows(int pass, int height);

    // Pass p's row i.
    void take(int pass, int i, const Uint8* pixels);

private:
    int lastPass(int y) const;
    void keep(int pass, int y, const Uint8* pixels, const JpegPixels& read);
    void finish(int y, const JpegPixels& read);

    SDL_Surface* row;
    int width;
    int bytes;  // a pixel's
    RowPixels pixels;
    void* context;
    bool (*done)(void* context, int y, SDL_Surface* row);
    // Per row until it is done: the pixels read, the first `leading` of them, then the picked.
    std::vector<std::unique_ptr<Uint8[]>> held;
};

#endif
