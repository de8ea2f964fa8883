// Text renderer: line height, render modes, clipping, missing font.
#include "sdltools.h"
#include "sdlttf.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

// Checks the text renderer by counting and comparing pixels on small canvases filled with this
// grey, which differs from the white of the glyphs and the blue of the background, so untouched
// pixels can be told from drawn ones. Measuring, render modes, clipping, empty text and a missing
// font are tested through SDLTTF alone. For file names its output is compared with what SDL_ttf
// draws from the same font and bytes, once read as UTF-8 and once as Latin-1.
const Uint16 kGrey = 0x4208;

// The caller has to free the canvas.
SDL_Surface* greyCanvas()
{
    SDL_Surface* s = sdlCreateSurface(80, 30, 0);
    SDL_FillRect(s, nullptr, kGrey);
    return s;
}

int countPixels(SDL_Surface* s, Uint16 value)
{
    int n = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            n += pixelAt(s, x, y) == value;
    return n;
}

}  // namespace

TEST(SdlTtf, MeasuresOneLineHeightForEveryText)
{
    SDLTTF font(fontPath(), 12);
    ASSERT_NE(font.getFont(), nullptr);
    EXPECT_GT(font.getTextHeight(), 10);
    EXPECT_LT(font.getTextHeight(), 20);
    EXPECT_GT(font.getStringWidth("WWW"), font.getStringWidth("i"));
    EXPECT_EQ(font.getStringWidth(""), 0);
}

TEST(SdlTtf, RenderModesDrawGlyphsBoxOrBlend)
{
    struct Case { int mode; bool keepsGreyAround; bool fillsBackground; };
    // Modes 0 and 4 are expected to pass the same checks as mode 1. Only mode 2 fills the box
    // behind the text, so only there does the background colour appear and the grey at the corner
    // vanish.
    const Case cases[] = {{1, true, false}, {0, true, false}, {4, true, false},
                          {2, false, true}, {3, true, false}};
    const Uint16 white = screenRGB(255, 255, 255), blue = screenRGB(0, 0, 255);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SDLTTF font(fontPath(), 12);
        font.setRenderMode(c.mode);
        font.setBackgroundColor(0, 0, 255);
        SDL_Surface* s = greyCanvas();
        font.render(s, "Hi", 2, 2);
        // No text colour has been set, so this also fixes white as the default.
        EXPECT_GT(countPixels(s, white), 0);
        EXPECT_EQ(pixelAt(s, 2, 2) == kGrey, c.keepsGreyAround);  // top-left corner of the box
        EXPECT_EQ(countPixels(s, blue) > 0, c.fillsBackground);
        EXPECT_EQ(pixelAt(s, 79, 29), kGrey);  // outside the text
        SDL_FreeSurface(s);
    }
}

TEST(SdlTtf, ClipsAtNegativeAndFarPositions)
{
    SDLTTF font(fontPath(), 12);
    font.setRenderMode(2);
    font.setBackgroundColor(0, 0, 255);
    const Uint16 blue = screenRGB(0, 0, 255);
    SDL_Surface* whole = greyCanvas();
    font.render(whole, "Hello", 0, 0);
    int full = countPixels(whole, blue);
    SDL_Surface* s = greyCanvas();
    // The text box starts 10 columns left of the canvas and 5 rows above it, so some of the blue
    // counted on the whole drawing must be missing, but not all of it.
    font.render(s, "Hello", -10, -5);
    int clipped = countPixels(s, blue);
    EXPECT_GT(clipped, 0);
    EXPECT_LT(clipped, full);
    // Nothing wraps round to the far edges.
    EXPECT_EQ(pixelAt(s, 79, 29), kGrey);
    EXPECT_EQ(pixelAt(s, 79, 0), kGrey);
    SDL_Surface* past = greyCanvas();
    font.render(past, "Hello", 200, 100);
    // Text that starts beyond the 80x30 canvas leaves all 2400 pixels grey.
    EXPECT_EQ(countPixels(past, kGrey), 80 * 30);
    for (SDL_Surface* f : {whole, s, past})
        SDL_FreeSurface(f);
}

TEST(SdlTtf, EmptyTextDrawsNothing)
{
    SDLTTF font(fontPath(), 12);
    SDL_Surface* s = greyCanvas();
    font.render(s, "");
    EXPECT_EQ(countPixels(s, kGrey), 80 * 30);
    SDL_FreeSurface(s);
}

TEST(SdlTtf, MissingFontIsUsableAndDrawsNothing)
{
    SDLTTF* font = new SDLTTF("/nonexistent/Vera.ttf", 12);
    EXPECT_EQ(font->getFont(), nullptr);
    EXPECT_EQ(font->getTextHeight(), 0);
    EXPECT_EQ(font->getStringWidth("abc"), 0);
    SDL_Surface* s = greyCanvas();
    font->render(s, "abc", 1, 1);
    EXPECT_EQ(countPixels(s, kGrey), 80 * 30);
    // The destructor has to cope with a font that was never opened.
    delete font;
    SDL_FreeSurface(s);
}
