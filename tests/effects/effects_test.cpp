// The fifteen transition plug-ins, loaded from plugins/ and run on a scripted clock: what each
// presents, pixel by pixel, and what the spins ask of sdlRotoZoom and draw with it.
#include "host.h"
#include "plainrotozoom.h"
#include "scriptedhost.h"
#include "sdltools.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>

namespace {

const int W = 320, H = 240;

// Three pictures that no shift of one can mistake for another.
Uint16 oldAt(int x, int y)
{
    return Uint16((x + y * W) * 3 + 1);
}

Uint16 newAt(int x, int y)
{
    return Uint16(oldAt(x, y) + 0x5555);
}

// What the screen shows when the transition begins (the old picture with its caption).
Uint16 shownAt(int x, int y)
{
    return Uint16(oldAt(x, y) + 0xAAAA);
}

SDL_Surface* makeFrame(Uint16 (*pixel)(int, int))
{
    SDL_Surface* s = sdlCreateSurface(W, H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            static_cast<Uint16*>(s->pixels)[y * (s->pitch / 2) + x] = pixel(x, y);
    return s;
}

Frame picture(const std::function<Uint16(int, int)>& pixel)
{
    Frame p;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p.push_back(pixel(x, y));
    return p;
}

testing::AssertionResult samePixels(const Frame& got, const Frame& want)
{
    if (got == want)  // one memcmp; the pixel walk below only tells where they differ
        return testing::AssertionSuccess();
    if (got.size() != want.size())
        return testing::AssertionFailure() << "sizes " << got.size() << " and " << want.size();
    int wrong = 0;
    std::ostringstream first;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && wrong++ == 0)
            first << "first at (" << i % W << ", " << i / W << "): " << got[i] << " not "
                  << want[i];
    if (wrong == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << wrong << " pixels differ, " << first.str();
}

// Screen and frames as the slideshow hands them over; run() plays one scripted transition.
class Effects : public testing::Test {
protected:
    SDL_Surface* screen = SDL_GetVideoSurface();
    SDL_Surface* oldFrame = makeFrame(oldAt);
    SDL_Surface* newFrame = makeFrame(newAt);
    SDL_Surface* shown = makeFrame(shownAt);

    void SetUp() override { SDL_BlitSurface(shown, nullptr, screen, nullptr); }
    void TearDown() override
    {
        SDL_FreeSurface(oldFrame);
        SDL_FreeSurface(newFrame);
        SDL_FreeSurface(shown);
    }

    // Plays the plug-in with the clock reading `clock` one value per pass; the plug-in stays
    // loaded until the next run so that its name can be read.
    void run(const std::string& name, const std::vector<int>& clock)
    {
        plugin = std::make_unique<EffectPlugin>(std::string(DOVA_PLUGIN_DIR "/") + name + ".so");
        ASSERT_TRUE(plugin->loaded()) << plugin->error();
        // Fresh frames for each transition, as the host makes them: no alpha left over.
        SDL_SetAlpha(oldFrame, 0, 255);
        SDL_SetAlpha(newFrame, 0, 255);
        resetRecords();
        scriptClock(clock);
        plugin->fade(screen, oldFrame, newFrame);
    }

    Frame screenPixels() { return frameOf(screen); }

    std::unique_ptr<EffectPlugin> plugin;
};

struct Identity {
    const char* plugin;
    const char* displayName;
    int fullScale;
    int flipsWhileZero; // over two passes at 0
    enum { Unchanged, NewPicture, Blended } screenAfterZero;
};

const Identity identities[] = {
    {"crossfade", "Fade transpdstarent", 255, 2, Identity::Blended},
    {"scroll_l2r", "Scroll left to right", W, 0, Identity::Unchanged},
    {"scroll_r2l", "Scroll right to left", W, 0, Identity::Unchanged},
    {"scroll_t2b", "Scroll top to bottom", H, 0, Identity::Unchanged},
    {"scroll_b2t", "Scroll bottom to top", H, 0, Identity::Unchanged},
    {"wipe_l2r", "Wipe left to right", W, 0, Identity::Unchanged},
    {"wipe_r2l", "Wipe right to left", W, 0, Identity::Unchanged},
    {"wipe_t2b", "Wipe top to bottom", H, 0, Identity::Unchanged},
    {"wipe_b2t", "Wipe bottom to top", H, 0, Identity::Unchanged},
    {"sine_l2r", "Sinus scroll left to right", 320, 0, Identity::Unchanged},
    {"sine_r2l", "Sinus scroll right to left", 320, 0, Identity::Unchanged},
    {"spinout_right", "Zoom out rotating right", 1000, 0, Identity::NewPicture},
    {"spinout_left", "Zoom out rotating left", 1000, 0, Identity::NewPicture},
    {"spinin_right", "Zoom in rotating right", 1000, 0, Identity::Unchanged},
    {"spinin_left", "Zoom in rotating left", 1000, 0, Identity::Unchanged},
};

} // namespace

// Names, full scales, and the passes at clock 0: nothing drawn or presented (the cross-fade
// presents every pass; the zoom-outs leave the new picture after the loop, unpresented).
TEST_F(Effects, NameFullScaleAndClockAtZero)
{
    for (const Identity& e : identities) {
        SCOPED_TRACE(e.plugin);
        run(e.plugin, {0, 0});
        EXPECT_STREQ(plugin->name(), e.displayName);
        EXPECT_EQ(clockReads(), 2);
        EXPECT_EQ(lastFullScale(), e.fullScale);
        EXPECT_EQ(int(capturedFrames().size()), e.flipsWhileZero);
        if (e.screenAfterZero == Identity::Unchanged) {
            EXPECT_TRUE(samePixels(screenPixels(), frameOf(shown)));
        } else if (e.screenAfterZero == Identity::NewPicture) {
            EXPECT_TRUE(samePixels(screenPixels(), frameOf(newFrame)));
        }
        SDL_BlitSurface(shown, nullptr, screen, nullptr);
    }
}

namespace {

// Where a screen position along the moving axis takes its pixel from, for clock v and
// length n of that axis. Positions outside the frame keep what the screen showed.
enum Which { Old, New, Shown };
struct Sample {
    Which which;
    int at;
};
using AxisModel = Sample (*)(int v, int p, int n);

Sample scrollIn(int v, int p, int n)
{
    return p < v ? Sample{New, p - v + n} : Sample{Old, p - v};
}

Sample scrollOut(int v, int p, int n)
{
    return p < n - v ? Sample{Old, p + v} : Sample{New, p - n + v};
}

Sample wipeFromStart(int v, int p, int)
{
    return {p < v ? New : Shown, p};
}

// Past the full scale the source start goes negative and clipping trims the far end.
Sample wipeFromEnd(int v, int p, int n)
{
    return {p >= n - v && p < 2 * n - v ? New : Shown, p};
}

struct BlitEffect {
    const char* plugin;
    bool vertical;
    AxisModel model;
};

Frame expectedBlit(const BlitEffect& e, int v)
{
    const int n = e.vertical ? H : W;
    return picture([&](int x, int y) {
        const Sample s = e.model(v, e.vertical ? y : x, n);
        const int sx = e.vertical ? x : s.at, sy = e.vertical ? s.at : y;
        if (s.which == Shown || s.at < 0 || s.at >= n)
            return shownAt(x, y);
        return s.which == Old ? oldAt(sx, sy) : newAt(sx, sy);
    });
}

} // namespace

// One pass at v each: 1, 60, 100, the full scale and a little past it (a late last pass).
TEST_F(Effects, ScrollsAndWipesDrawTheStripForTheClock)
{
    const BlitEffect effects[] = {
        {"scroll_l2r", false, scrollIn},    {"scroll_r2l", false, scrollOut},
        {"scroll_t2b", true, scrollIn},     {"scroll_b2t", true, scrollOut},
        {"wipe_l2r", false, wipeFromStart}, {"wipe_r2l", false, wipeFromEnd},
        {"wipe_t2b", true, wipeFromStart},  {"wipe_b2t", true, wipeFromEnd},
    };
    for (const BlitEffect& e : effects) {
        const int n = e.vertical ? H : W;
        for (int v : {1, 60, 100, n, n + 5}) {
            SCOPED_TRACE(std::string(e.plugin) + " at " + std::to_string(v));
            SDL_BlitSurface(shown, nullptr, screen, nullptr);
            run(e.plugin, {v});
            ASSERT_EQ(capturedFrames().size(), 1u);
            EXPECT_TRUE(samePixels(capturedFrames()[0], expectedBlit(e, v)));
        }
    }
}

// Spot checks of the model above against the worked pictures.
TEST_F(Effects, ScrollAndWipeWorkedPictures)
{
    run("scroll_l2r", {1});
    EXPECT_EQ(capturedFrames()[0][0], newAt(319, 0));
    EXPECT_EQ(capturedFrames()[0][1], oldAt(0, 0));
    SDL_BlitSurface(shown, nullptr, screen, nullptr);
    run("scroll_t2b", {60});
    EXPECT_EQ(capturedFrames()[0][0], newAt(0, 180));
    EXPECT_EQ(capturedFrames()[0][60 * W + 5], oldAt(5, 0));
    EXPECT_EQ(capturedFrames()[0][239 * W + 5], oldAt(5, 179));
    SDL_BlitSurface(shown, nullptr, screen, nullptr);
    run("wipe_r2l", {100});
    EXPECT_EQ(capturedFrames()[0][219], shownAt(219, 0));
    EXPECT_EQ(capturedFrames()[0][220], newAt(220, 0));
}

// Wipes add to what earlier passes drew; the edge only advances.
TEST_F(Effects, WipePassesAccumulate)
{
    run("wipe_b2t", {30, 90, 200});
    ASSERT_EQ(capturedFrames().size(), 3u);
    const BlitEffect wipe{"wipe_b2t", true, wipeFromEnd};
    EXPECT_TRUE(samePixels(capturedFrames()[1], expectedBlit(wipe, 90)));
    EXPECT_TRUE(samePixels(screenPixels(), expectedBlit(wipe, 200)));
}

namespace {

int sweepOffset(int j)
{
    return j < 240 ? -320 : int((std::sin((j - 240) * 0.006545) + 1.0) * 320.0) - 320;
}

// The sine sweep drawn at `position` over the shown screen: row y (and y + 1) shifted by its
// offset, rows in order so that a row drawn later wins its shared line.
Frame expectedSweep(bool fromLeft, int position)
{
    Frame p = picture(shownAt);
    for (int y = 0; y < H; ++y) {
        const int o = y + position <= 479 ? sweepOffset(y + position) : -320;
        for (int r = y; o >= 0 && r <= std::min(y + 1, H - 1); ++r)
            for (int x = 0; x < W; ++x) {
                if (fromLeft)
                    p[r * W + x] = x <= o ? newAt(319 - o + x, r) : oldAt(x - o, r);
                else
                    p[r * W + x] = x >= 319 - o ? newAt(x - 319 + o, r) : oldAt(x + o, r);
            }
    }
    return p;
}

} // namespace

TEST(SineSweepModel, OffsetsFollowTheQuarterSine)
{
    EXPECT_EQ(sweepOffset(239), -320);
    const std::pair<int, int> worked[] = {{0, 0}, {11, 23}, {60, 122}, {120, 226}, {180, 295},
                                          {227, 318}, {228, 319}, {239, 319}};
    for (auto [i, offset] : worked)
        EXPECT_EQ(sweepOffset(240 + i), offset) << i;
}

// Two passes at position / 2: the first draws nothing (position 0) and moves the sweep on
// by two per clock unit, which the second draws. Positions 100 (row 140 at 0), 240 (row 0 at 0, row 239 at 319), 300 (row
// 179 has j = 479 and completes row 180), 500 (past the table: presented, nothing drawn).
TEST_F(Effects, SineScrollsDrawRowsAlongTheSweep)
{
    for (const char* name : {"sine_l2r", "sine_r2l"})
        for (int position : {100, 240, 300, 500}) {
            SCOPED_TRACE(std::string(name) + " position " + std::to_string(position));
            SDL_BlitSurface(shown, nullptr, screen, nullptr);
            run(name, {position / 2, position / 2});
            ASSERT_EQ(capturedFrames().size(), 2u);
            EXPECT_TRUE(samePixels(capturedFrames()[0], frameOf(shown)));
            EXPECT_TRUE(samePixels(capturedFrames()[1],
                                   expectedSweep(name[5] == 'l', position)));
        }
}

TEST_F(Effects, SineSweepWorkedRows)
{
    run("sine_l2r", {50, 50});
    const Frame& frame = capturedFrames()[1];
    EXPECT_EQ(frame[139 * W + 7], shownAt(7, 139));
    EXPECT_EQ(frame[140 * W + 0], newAt(319, 140));
    EXPECT_EQ(frame[140 * W + 1], oldAt(1, 140)) << "the new picture's column 319 covers old 0";
}

namespace {

struct FadeCase {
    int clock;
    Uint8 newAlpha;
};

} // namespace

// Alpha of the new frame follows the clock, held at 255 past it, the old frame the rest.
TEST_F(Effects, CrossFadeAlphas)
{
    const FadeCase cases[] = {{0, 0}, {1, 1}, {127, 127}, {254, 254}, {255, 255}, {256, 255},
                              {300, 255}, {511, 255}};
    for (const FadeCase& c : cases) {
        SCOPED_TRACE(c.clock);
        run("crossfade", {c.clock});
        EXPECT_EQ(capturedFrames().size(), 1u);
        EXPECT_TRUE(newFrame->flags & SDL_SRCALPHA);
        EXPECT_TRUE(oldFrame->flags & SDL_SRCALPHA);
        EXPECT_EQ(newFrame->format->alpha, c.newAlpha);
        EXPECT_EQ(oldFrame->format->alpha, 255 - c.newAlpha);
    }
}

// Both frames blend onto the previous image: at 0 the old frame alone, at 255 the new one,
// in between a mix.
TEST_F(Effects, CrossFadeBlendsOntoTheScreen)
{
    SDL_BlitSurface(oldFrame, nullptr, screen, nullptr);
    run("crossfade", {0, 0});
    EXPECT_TRUE(samePixels(screenPixels(), frameOf(oldFrame)));
    SDL_BlitSurface(newFrame, nullptr, screen, nullptr);
    run("crossfade", {255});
    EXPECT_TRUE(samePixels(screenPixels(), frameOf(newFrame)));

    SDL_FillRect(oldFrame, nullptr, 0);
    SDL_FillRect(newFrame, nullptr, SDL_MapRGB(newFrame->format, 255, 255, 255));
    SDL_FillRect(screen, nullptr, 0);
    run("crossfade", {127});
    Uint8 r, g, b;
    SDL_GetRGB(screenPixels()[120 * W + 160], screen->format, &r, &g, &b);
    EXPECT_GT(r, 100);
    EXPECT_LT(r, 140);
}

namespace {

struct Spin {
    const char* plugin;
    bool zoomOut; // turns the old picture over the new one
    bool right;   // angle grows with the clock
};

const Spin spins[] = {
    {"spinout_right", true, true},
    {"spinout_left", true, false},
    {"spinin_right", false, true},
    {"spinin_left", false, false},
};

float wantZoom(const Spin& s, int v)
{
    return s.zoomOut ? 1.0f - float(v) / 1000.0f : float(v) / 1000.0f;
}

float wantAngle(const Spin& s, int v)
{
    return s.right ? float(double(float(v)) * 6.283185 / 1000.0)
                   : float(double(1.0f - float(v) / 1000.0f) * 6.283185);
}

} // namespace

// Zoom and angle at 250, 500, 1000 and past 1000, to the float's last bit, and the frame
// drawn with them over the other picture.
TEST_F(Effects, SpinsPassZoomAndAngleForTheClock)
{
    for (const Spin& s : spins)
        for (int v : {250, 500, 1000, 1003}) {
            SCOPED_TRACE(std::string(s.plugin) + " at " + std::to_string(v));
            run(s.plugin, {v});
            ASSERT_EQ(rotoZoomCalls().size(), 1u);
            const RotoZoomCall& call = rotoZoomCalls()[0];
            SDL_Surface* turned = s.zoomOut ? oldFrame : newFrame;
            SDL_Surface* background = s.zoomOut ? newFrame : oldFrame;
            EXPECT_EQ(call.src, turned);
            EXPECT_EQ(call.dst, screen);
            EXPECT_EQ(call.keepBackground, 1);
            EXPECT_EQ(call.background, background);
            EXPECT_EQ(call.zoom, wantZoom(s, v));
            EXPECT_EQ(call.angle, wantAngle(s, v));

            SDL_Surface* want = makeFrame(shownAt);
            SDL_BlitSurface(background, nullptr, want, nullptr);
            sdlRotoZoomCore(turned, want, wantZoom(s, v), wantAngle(s, v), 1);
            ASSERT_EQ(capturedFrames().size(), 1u);
            EXPECT_TRUE(samePixels(capturedFrames()[0], frameOf(want)));
            // The zoom-outs leave the new picture, unpresented, once the loop is over.
            EXPECT_TRUE(samePixels(screenPixels(), s.zoomOut ? frameOf(newFrame)
                                                             : capturedFrames()[0]));
            SDL_FreeSurface(want);
        }
}

TEST_F(Effects, SpinWorkedValues)
{
    const struct {
        const char* plugin;
        int v;
        float zoom;
        float angle;
    } worked[] = {
        {"spinout_right", 500, 0.5f, 3.141593f}, {"spinin_left", 500, 0.5f, 3.141593f},
        {"spinout_left", 250, 0.75f, 4.712389f}, {"spinin_right", 250, 0.25f, 1.570796f},
        {"spinin_right", 1000, 1.0f, 6.283185f}, {"spinin_left", 1000, 1.0f, 0.0f},
        {"spinout_right", 1000, 0.0f, 6.283185f}, {"spinout_left", 1010, -0.01f, -0.0628318f},
    };
    for (const auto& w : worked) {
        SCOPED_TRACE(std::string(w.plugin) + " at " + std::to_string(w.v));
        run(w.plugin, {w.v});
        ASSERT_EQ(rotoZoomCalls().size(), 1u);
        EXPECT_NEAR(rotoZoomCalls()[0].zoom, w.zoom, 1e-6);
        EXPECT_NEAR(rotoZoomCalls()[0].angle, w.angle, 1e-6);
    }
}

// Every pass with v > 0 presents one frame; a pass at 0 neither draws nor presents.
TEST_F(Effects, SpinsPresentOncePerDrawingPass)
{
    for (const Spin& s : spins) {
        SCOPED_TRACE(s.plugin);
        run(s.plugin, {0, 0, 100, 400, 1002});
        EXPECT_EQ(capturedFrames().size(), 3u);
        EXPECT_EQ(rotoZoomCalls().size(), 3u);
    }
}

// Every frame each spin draws, at every clock of the transition and a hundredth past it, is
// the plain per-pixel rotating zoom over the other picture, with the zoom and angle its clock
// gives: the reference for the stepping the shipped sampler does, over the table of all clocks.
TEST_F(Effects, SpinsEqualThePlainRotatingZoomAtEveryClock)
{
    SDL_Surface* want = makeFrame(shownAt);
    for (const Spin& s : spins) {
        SCOPED_TRACE(s.plugin);
        EffectPlugin spin(std::string(DOVA_PLUGIN_DIR "/") + s.plugin + ".so");
        ASSERT_TRUE(spin.loaded()) << spin.error();
        SDL_Surface* turned = s.zoomOut ? oldFrame : newFrame;
        SDL_Surface* background = s.zoomOut ? newFrame : oldFrame;
        for (int v = 1; v <= 1010; ++v) {
            resetRecords();
            scriptClock({v});
            spin.fade(screen, oldFrame, newFrame);
            ASSERT_EQ(capturedFrames().size(), 1u) << "clock " << v;
            ASSERT_EQ(rotoZoomCalls()[0].zoom, wantZoom(s, v)) << "clock " << v;
            ASSERT_EQ(rotoZoomCalls()[0].angle, wantAngle(s, v)) << "clock " << v;
            SDL_BlitSurface(background, nullptr, want, nullptr);
            // The zoom-outs reach zoom 0 and below at the end, where nothing is drawn (the
            // plain form's arithmetic divides by the zoom).
            if (wantZoom(s, v) > 0)
                plainRotoZoom(turned, want, wantZoom(s, v), wantAngle(s, v), 1);
            ASSERT_TRUE(samePixels(capturedFrames()[0], frameOf(want))) << "clock " << v;
        }
    }
    SDL_FreeSurface(want);
}
