// The rotating zoom that the spin transitions draw with: each row's inside span worked out
// once, then drawn without a bounds test.
#include "rotozoom.h"

#include "divisor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// One 16.16 step of the turned grid, truncated toward zero. False when it does not fit in
// 32 bits (or is NaN): the picture is then far smaller than one pixel.
bool fixedStep(double value, int32_t* step)
{
    const bool fits = std::fabs(value) < 2147483648.0;
    if (fits)
        *step = static_cast<int32_t>(value);
    return fits;
}

// The turned grid in 16.16: u, v of the row's first column, and the steps along a row.
// Unsigned so that the 32-bit wrap-around of the arithmetic is defined.
struct RotoRow {
    uint32_t u;
    uint32_t v;
    uint32_t c;
    uint32_t s;
};

// What a destination row shows where the turned picture does not reach: black, what dst
// held, or the matching row of a background surface.
struct Background {
    int keep;                   // non-zero: leave dst as it is (when row is null)
    const Uint16* row = nullptr;
};

void fillOutside(Uint16* out, int from, int to, const Background& bg)
{
    if (bg.row)
        std::copy(bg.row + from, bg.row + to, out + from);
    else if (!bg.keep)
        std::fill(out + from, out + to, Uint16(0));
}

// The walk through the source along a row of dst, in steps fixed for the whole frame. Inside a
// span every position lies in [0, 2^31), so from one sample to the next the position moves by
// exactly the signed step, and the pixel by the step's whole part plus one when the fractions
// add up past one: the address moves by a constant and, on each such carry, by one more pixel
// or one more row. So a sample costs a load, a store and four additions with no table, shift
// or multiply (on the handheld's core 7 instructions where the row table took 9).
struct Walk {
    uintptr_t at;  // the sample's address
    uint32_t fu;   // the fractions of u and v in the upper 16 bits, where a carry shows
    uint32_t fv;
};

struct WalkSteps {
    intptr_t whole;  // bytes: the whole parts of both steps, each one more where it mostly carries
    uint32_t fu;     // the steps' fractions, upper 16 bits
    uint32_t fv;
    intptr_t pitch;
    const Uint8* pixels;
    bool copies;     // zoom 1 without a turn (a zoom-in's last frame): a span is a straight copy
    bool uCarries;   // a fraction of one half or more: whole counts the carry, taken back without
    bool vCarries;
    WideDivisor byStepU;  // by |c| and |s|, for the clipping of each row (1 when 0: unused)
    WideDivisor byStepV;
};

// The whole part of a 16.16 step, rounded down, as the carries need it.
intptr_t wholePart(uint32_t step)
{
    return static_cast<int32_t>(step & 0xFFFF0000u) / 65536;
}

WalkSteps walkStepsFor(uint32_t c, uint32_t s, const SDL_Surface* src)
{
    const uint32_t stepV = 0u - s;
    const intptr_t pitch = src->pitch;
    const auto magnitude = [](uint32_t step) {
        const uint32_t size = static_cast<int32_t>(step) >= 0 ? step : 0u - step;
        return wideDivisorFor(std::max(size, 1u));
    };
    const bool uCarries = (c & 0x8000u) != 0, vCarries = (stepV & 0x8000u) != 0;
    return WalkSteps{2 * (wholePart(c) + uCarries) + pitch * (wholePart(stepV) + vCarries),
                     c << 16, stepV << 16, pitch, static_cast<const Uint8*>(src->pixels),
                     c == 0x10000u && s == 0, uCarries, vCarries, magnitude(c), magnitude(stepV)};
}

// One sample, then the address moves on; where a step mostly carries, the carry is already in
// st.whole and its absence is taken back, so the usual case skips the branch on x86 (on ARM
// both are one conditional add).
template <bool uCarries, bool vCarries>
inline void sample(Uint16* to, Walk& w, const WalkSteps& st)
{
    *to = *reinterpret_cast<const Uint16*>(w.at);
    w.at += st.whole;
    w.fu += st.fu;
    if ((w.fu < st.fu) != uCarries)
        w.at += uCarries ? -2 : 2;
    w.fv += st.fv;
    if ((w.fv < st.fv) != vCarries)
        w.at += uintptr_t(vCarries ? -st.pitch : st.pitch);
    // Keeps gcc from turning the carries of four unrolled samples into comparisons with
    // precomputed sums, which run out of ARM registers (9 instructions a sample, not 7).
    asm("" : "+r"(w.fu), "+r"(w.fv));
}

template <bool uCarries, bool vCarries>
void walk(Uint16* out, uint32_t n, Walk w, const WalkSteps& st)
{
    for (; n >= 4; n -= 4, out += 4) {
        sample<uCarries, vCarries>(out, w, st);
        sample<uCarries, vCarries>(out + 1, w, st);
        sample<uCarries, vCarries>(out + 2, w, st);
        sample<uCarries, vCarries>(out + 3, w, st);
    }
    for (; n > 0; --n, ++out)
        sample<uCarries, vCarries>(out, w, st);
}

// n samples from (u, v) on, all inside src. Out of line, so that the loop has every register.
__attribute__((noinline)) void sampleSpan(Uint16* out, uint32_t n, uint32_t u, uint32_t v,
                                          const WalkSteps& st)
{
    const Walk w{reinterpret_cast<uintptr_t>(st.pixels + intptr_t(v >> 16) * st.pitch)
                     + 2 * (u >> 16), u << 16, v << 16};
    const Uint16* from = reinterpret_cast<const Uint16*>(w.at);
    if (st.copies)
        std::copy(from, from + n, out);
    else if (st.uCarries)
        st.vCarries ? walk<true, true>(out, n, w, st) : walk<true, false>(out, n, w, st);
    else
        st.vCarries ? walk<false, true>(out, n, w, st) : walk<false, false>(out, n, w, st);
}

// Calls run(x, n) for each stretch of columns [x, x + n) within [0, width) where the 16.16
// position p + x * step, wrapped to 32 bits as the plain form accumulates it, lies in
// [0, limit), limit at most 2^31: there the unsigned value is below limit. One division per
// stretch and per gap between stretches, by |step| (bySize, made once per frame); a gap is
// crossed in one jump, so a tiny zoom, whose positions wrap round several times a row, costs a
// few jumps a row, not a test per pixel.
template <class Run>
void insideRuns(uint32_t p, uint32_t step, const WideDivisor& bySize, uint32_t limit, int width,
                Run run)
{
    const bool up = static_cast<int32_t>(step) >= 0;
    const uint32_t size = up ? step : 0u - step;
    if (size == 0) {
        if (p < limit && width > 0)
            run(0, width);
        return;
    }
    for (int x = 0; x < width;) {
        const uint32_t left = uint32_t(width - x);
        uint32_t n;
        if (p < limit) {
            n = std::min(left, bySize.divide(up ? limit - 1 - p : p) + 1);
            run(x, int(n));
        } else {
            // Up: the steps until p wraps past 2^32; down: until it falls below limit. Either
            // may overshoot [0, limit) (a step larger than it), and the loop looks again.
            n = std::min(left, bySize.divide(up ? 0u - p - 1 : p - limit) + 1);
        }
        x += int(n);
        p += n * step;
    }
}

// One row of dst: the columns whose sample lies inside src, found a stretch at a time along
// u and within each along v, sampled; the rest from bg.
void rotoRow(const RotoRow& row, const WalkSteps& st, const SDL_Surface* src, Uint16* out,
             int width, const Background& bg)
{
    // A sample is inside when its position, read as signed, lies in [0, size << 16): below
    // 2^31 however tall the surface, so the unsigned bound is at most 2^31.
    const auto limit = [](int size) {
        return uint32_t(std::min(int64_t(size) << 16, int64_t(1) << 31));
    };
    const uint32_t limitU = limit(src->w), limitV = limit(src->h);
    const uint32_t stepV = 0u - row.s;
    int drawn = 0;
    insideRuns(row.u, row.c, st.byStepU, limitU, width, [&](int x, int n) {
        const uint32_t v = row.v + uint32_t(x) * stepV;
        insideRuns(v, stepV, st.byStepV, limitV, n, [&](int at, int count) {
            const int first = x + at;
            fillOutside(out, drawn, first, bg);
            sampleSpan(out + first, uint32_t(count), row.u + uint32_t(first) * row.c,
                       row.v + uint32_t(first) * stepV, st);
            drawn = first + count;
        });
    });
    fillOutside(out, drawn, width, bg);
}

// The turned picture over what bg says for the rest: one row of dst after another.
void rotoZoom(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle, int keep,
              const SDL_Surface* background)
{
    int32_t s = 0, c = 0;
    const bool visible = zoom > 0
        && fixedStep(std::sin(double(angle)) * 65536.0 / double(zoom), &s)
        && fixedStep(std::cos(double(angle)) * 65536.0 / double(zoom), &c);
    const uint32_t us = static_cast<uint32_t>(s), uc = static_cast<uint32_t>(c);
    // Half the destination width in both terms of X0 and half its height in both terms of Y0:
    // the picture's centre therefore wanders around the screen's centre as it turns.
    RotoRow row{(static_cast<uint32_t>(src->w) << 15) - static_cast<uint32_t>(dst->w >> 1) * (uc + us),
                (static_cast<uint32_t>(src->h) << 15) - static_cast<uint32_t>(dst->h >> 1) * (uc - us),
                uc, us};
    const WalkSteps st = walkStepsFor(uc, us, src);
    Uint16* out = static_cast<Uint16*>(dst->pixels);
    const Uint8* bgRow = background ? static_cast<const Uint8*>(background->pixels) : nullptr;
    for (int y = 0; y < dst->h; ++y, out += dst->pitch / 2) {
        Background bg{keep};
        if (bgRow) {
            bg.row = reinterpret_cast<const Uint16*>(bgRow);
            bgRow += background->pitch;
        }
        if (visible)
            rotoRow(row, st, src, out, dst->w, bg);
        else
            fillOutside(out, 0, dst->w, bg);
        row.u += us;
        row.v += uc;
    }
}

bool is16Bit(const SDL_Surface* s)
{
    return s->format->BytesPerPixel == 2;
}

// SDL_BlitSurface(background, whole, dst, whole) would copy it pixel for pixel, row by row.
bool copiesWhole(const SDL_Surface* background, const SDL_Surface* dst)
{
    const SDL_PixelFormat* a = background->format;
    const SDL_PixelFormat* b = dst->format;
    const SDL_Rect& clip = dst->clip_rect;
    return is16Bit(background) && a->BitsPerPixel == b->BitsPerPixel && a->Rmask == b->Rmask
        && a->Gmask == b->Gmask && a->Bmask == b->Bmask && a->Amask == b->Amask
        && !(background->flags & (SDL_SRCCOLORKEY | SDL_SRCALPHA)) && !background->locked
        && !dst->locked && !SDL_MUSTLOCK(background) && !SDL_MUSTLOCK(dst)
        && background->w == dst->w && background->h == dst->h && clip.x == 0 && clip.y == 0
        && clip.w == dst->w && clip.h == dst->h;
}

} // namespace

void sdlRotoZoomCore(SDL_Surface* src, SDL_Surface* dst, float zoom, float angle,
                     int keepBackground)
{
    if (is16Bit(src) && is16Bit(dst))
        rotoZoom(src, dst, zoom, angle, keepBackground, nullptr);
}

void sdlRotoZoomOverCore(SDL_Surface* src, SDL_Surface* background, SDL_Surface* dst,
                         float zoom, float angle)
{
    if (is16Bit(src) && is16Bit(dst) && src != dst && background != dst
        && copiesWhole(background, dst)) {
        rotoZoom(src, dst, zoom, angle, 1, background);
        return;
    }
    SDL_BlitSurface(background, nullptr, dst, nullptr);
    sdlRotoZoomCore(src, dst, zoom, angle, 1);
}
