// The first picture of a GIF decoded one row at a time, read exactly as SDL_image's loader
// reads it, quirks and all, so that the rows are those of IMG_Load's surface.
#ifndef DOVA_GIFROWS_H
#define DOVA_GIFROWS_H

#include <SDL.h>

// IMG_Load's surface for a GIF: the first frame alone at its own size (its place in the
// logical screen and the background colour are not used), one byte a pixel through a palette
// of 256 colours, those past the frame's colour table black (a GIF without any table: all of
// them), and as colour key the transparent index of the last control extension before the
// frame that set one (-1: none).
struct GifFrame {
    int width;
    int height;
    SDL_Color colours[256];
    int key;
};

// start gets the frame before any row and says whether to go on; row gets each row's palette
// indices once the data has filled it (an interlaced picture's rows in their passes), then
// every row the data did not reach as IMG_Load's zero-filled surface holds it, each row once.
// A row's memory stays the reader's.
struct GifRowSink {
    void* context;
    bool (*start)(void* context, const GifFrame& frame);
    void (*row)(void* context, int y, const Uint8* indices);
};

enum class GifRows {
    decoded,   // IMG_Load gives this picture
    declined,  // not a GIF to IMG_Load, or start said no
    failed,    // IMG_Load gives no picture: it fails, or would loop for ever or crash on it
};

// Decodes the GIF in the open file fd, read from its start with pread (the descriptor's
// offset is left alone), into sink. Holds one row of the picture, never more.
GifRows readGifRows(int fd, const GifRowSink& sink);

#endif
