// One TrueType font at one size with its colours and render mode; draws single lines.
#ifndef DOVA_SDLTTF_H
#define DOVA_SDLTTF_H

#include <SDL.h>
#include <SDL_ttf.h>
#include <string>

class SDLTTF {
public:
    // Opens the font (TTF_Init must have run). A missing font leaves a usable instance
    // that draws nothing: getFont() null, getTextHeight() 0.
    SDLTTF(std::string fontFile, int pointSize);
    ~SDLTTF();
    SDLTTF(const SDLTTF&) = delete;
    SDLTTF& operator=(const SDLTTF&) = delete;

    TTF_Font* getFont();
    void setForegroundColor(unsigned char r, unsigned char g, unsigned char b);
    void setForegroundColor(unsigned char r, unsigned char g, unsigned char b, unsigned char unused);
    void setBackgroundColor(unsigned char r, unsigned char g, unsigned char b);
    void setBackgroundColor(unsigned char r, unsigned char g, unsigned char b, unsigned char unused);
    // 1 solid, 2 shaded, 3 blended; any other value renders as solid.
    void setRenderMode(int mode);

    // Draws text with its top-left corner at (x, y), clipped by SDL: as UTF-8 when it is
    // well-formed UTF-8, else as Latin-1 (fonttext.h). Does not lock the target.
    void render(SDL_Surface* target, std::string text);
    void render(SDL_Surface* target, std::string text, int x, int y);

    // Line height measured once on "TPgq" at construction.
    int getTextHeight();
    // The width text takes, read as render reads it.
    int getStringWidth(std::string text);

private:
    TTF_Font* font;
    SDL_Color foregroundColor;
    SDL_Color backgroundColor;
    int renderMode;
    int textHeight;
};

#endif
