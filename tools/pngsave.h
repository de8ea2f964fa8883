// PNG files of 16-bit surfaces, for the tools that show a plug-in's frames.
#ifndef DOVA_PNGSAVE_H
#define DOVA_PNGSAVE_H

#include <SDL.h>

// Writes surface (16 bits a pixel, any masks) to path as an 8-bit RGB PNG, each pixel's
// components as SDL_GetRGB gives them. False, with libpng's or the system's message on
// standard error, when the file cannot be written.
bool savePng(SDL_Surface* surface, const char* path);

#endif
