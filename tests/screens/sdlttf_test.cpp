// Text renderer: line height, render modes, clipping, missing font, names in UTF-8 and Latin-1.
#include "sdltools.h"
#include "sdlttf.h"
#include "testsupport.h"

#include <gtest/gtest.h>

namespace {

const Uint16 kGrey = 0x4208;

SDL_Surface* greyCanvas()
{
    SDL_Surface* s = sdlCreateSurface(80, 30, 0);
    SDL_FillRect(s, nullptr, kGrey);
    return s;
}

bool samePixels(SDL_Surface* a, SDL_Surface* b)
{
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (pixelAt(a, x, y) != pixelAt(b, x, y))
                return false;
    return true;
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
    font.render(s, "Hello", -10, -5);
    int clipped = countPixels(s, blue);
    EXPECT_GT(clipped, 0);
    EXPECT_LT(clipped, full);
    // Nothing wraps round to the far edges.
    EXPECT_EQ(pixelAt(s, 79, 29), kGrey);
    EXPECT_EQ(pixelAt(s, 79, 0), kGrey);
    SDL_Surface* past = greyCanvas();
    font.render(past, "Hello", 200, 100);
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
    delete font;
    SDL_FreeSurface(s);
}

// SDL_ttf's own rendering of the bytes, as UTF-8 or as Latin-1, in mode 1, 2 or 3, at (2, 2)
// on a grey canvas.
SDL_Surface* sdlTtfDrawing(TTF_Font* font, const std::string& bytes, bool utf8, int mode)
{
    const SDL_Color white{255, 255, 255, 255}, blue{0, 0, 255, 255};
    const char* t = bytes.c_str();
    SDL_Surface* line = mode == 2 ? (utf8 ? TTF_RenderUTF8_Shaded : TTF_RenderText_Shaded)(font, t, white, blue)
                        : mode == 3 ? (utf8 ? TTF_RenderUTF8_Blended : TTF_RenderText_Blended)(font, t, white)
                                    : (utf8 ? TTF_RenderUTF8_Solid : TTF_RenderText_Solid)(font, t, white);
    SDL_Surface* s = sdlCreateSurface(320, 20, 0);
    SDL_FillRect(s, nullptr, kGrey);
    SDL_Rect at{2, 2, 0, 0};
    SDL_BlitSurface(line, nullptr, s, &at);
    SDL_FreeSurface(line);
    return s;
}

TEST(SdlTtf, NamesDrawAsUtf8WhenWellFormedElseAsLatin1)
{
    struct Case { const char* what; std::string name; bool utf8; };
    const Case cases[] = {
        {"accents and CJK in UTF-8", "Caf\xc3\xa9 \xc3\x9cn\xc3\xaf" "code \xc3\xb1 \xe6\x97\xa5\xe6\x9c\xac.jpg", true},
        {"an emoji the font lacks", "smile \xf0\x9f\x98\x80.jpg", true},
        {"Latin-1 bytes", "Caf\xe9 \xdcn\xef" "code \xf1.jpg", false},
        {"invalid UTF-8", "bad \xc3( \xed\xa0\x80 \xe6\x97.jpg", false},
    };
    SDLTTF font(fontPath(), 12);
    ASSERT_NE(font.getFont(), nullptr);
    // The font has no glyph for what the emoji and CJK become on either path: both draw its
    // missing-glyph box.
    for (Uint16 c : {0x65E5, 0xFFFD, 0xF600})
        EXPECT_FALSE(TTF_GlyphIsProvided(font.getFont(), c)) << c;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int mode : {1, 2, 3}) {
            SCOPED_TRACE(mode);
            font.setRenderMode(mode);
            font.setBackgroundColor(0, 0, 255);
            SDL_Surface* drawn = sdlCreateSurface(320, 20, 0);
            SDL_FillRect(drawn, nullptr, kGrey);
            font.render(drawn, c.name, 2, 2);
            SDL_Surface* expected = sdlTtfDrawing(font.getFont(), c.name, c.utf8, mode);
            SDL_Surface* other = sdlTtfDrawing(font.getFont(), c.name, !c.utf8, mode);
            EXPECT_TRUE(samePixels(drawn, expected));
            // The case tells the two readings apart.
            EXPECT_TRUE(!c.utf8 || !samePixels(drawn, other));
            for (SDL_Surface* s : {drawn, expected, other})
                SDL_FreeSurface(s);
        }
        int w = 0, h = 0;
        (c.utf8 ? TTF_SizeUTF8 : TTF_SizeText)(font.getFont(), c.name.c_str(), &w, &h);
        EXPECT_EQ(font.getStringWidth(c.name), w);
    }
}
