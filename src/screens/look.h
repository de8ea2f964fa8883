// The program's look, named once: the one font and the colours of its texts.
#ifndef DOVA_LOOK_H
#define DOVA_LOOK_H

#include "screensize.h"

#include <SDL.h>

// Every screen and the caption use this font, from the run folder.
const char* const kFontFile = "Vera.ttf";
const int kFontSize = 12;

struct TextColour {
    Uint8 r, g, b;
};

const TextColour kTitleColour{0, 255, 255};     // the menu's title line
const TextColour kSelectedColour{255, 255, 0};  // the chosen line; also the caption and warnings
const TextColour kPlainColour{255, 255, 255};   // every other line

#endif
