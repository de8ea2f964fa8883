// Text renderer over SDL_ttf: one font, colours, render mode, no caching.
#include "sdlttf.h"

#include "fonttext.h"

SDLTTF::SDLTTF(std::string fontFile, int pointSize)
    : font(nullptr), foregroundColor{255, 255, 255, 255}, backgroundColor{0, 0, 0, 255},
      renderMode(1), textHeight(0)
{
    font = TTF_OpenFont(fontFile.c_str(), pointSize);
    int w = 0;
    if (font)
        TTF_SizeText(font, "TPgq", &w, &textHeight);
}

SDLTTF::~SDLTTF()
{
    if (font)
        TTF_CloseFont(font);
}

TTF_Font* SDLTTF::getFont() { return font; }

void SDLTTF::setForegroundColor(unsigned char r, unsigned char g, unsigned char b)
{
    setForegroundColor(r, g, b, 255);
}

void SDLTTF::setForegroundColor(unsigned char r, unsigned char g, unsigned char b, unsigned char unused)
{
    foregroundColor = SDL_Color{r, g, b, unused};
}

void SDLTTF::setBackgroundColor(unsigned char r, unsigned char g, unsigned char b)
{
    setBackgroundColor(r, g, b, 255);
}

void SDLTTF::setBackgroundColor(unsigned char r, unsigned char g, unsigned char b, unsigned char unused)
{
    backgroundColor = SDL_Color{r, g, b, unused};
}

void SDLTTF::setRenderMode(int mode) { renderMode = mode; }

void SDLTTF::render(SDL_Surface* target, std::string text)
{
    render(target, text, 0, 0);
}

void SDLTTF::render(SDL_Surface* target, std::string text, int x, int y)
{
    if (!font)
        return;
    const std::vector<uint16_t> chars = fontText(text);
    SDL_Surface* line;
    switch (renderMode) {
    case 2: line = TTF_RenderUNICODE_Shaded(font, chars.data(), foregroundColor, backgroundColor); break;
    case 3: line = TTF_RenderUNICODE_Blended(font, chars.data(), foregroundColor); break;
    default: line = TTF_RenderUNICODE_Solid(font, chars.data(), foregroundColor); break;
    }
    if (!line)
        return;
    SDL_Rect at;
    at.x = static_cast<Sint16>(x);
    at.y = static_cast<Sint16>(y);
    SDL_BlitSurface(line, nullptr, target, &at);
    SDL_FreeSurface(line);
}

int SDLTTF::getTextHeight() { return textHeight; }

int SDLTTF::getStringWidth(std::string text)
{
    int w = 0, h = 0;
    if (font)
        TTF_SizeUNICODE(font, fontText(text).data(), &w, &h);
    return w;
}
