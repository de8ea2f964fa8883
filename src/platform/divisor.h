// Division by a number that stays the same over many divisions, as a multiply and two shifts:
// a divide costs tens of cycles here and is a library call on a core without one.
#ifndef DOVA_DIVISOR_H
#define DOVA_DIVISOR_H

#include <cstdint>

// floor(n / d) for every n below 2^24, for a d from 1 to 2^16 (divisorFor's argument).
struct Divisor {
    uint32_t multiplier;  // ceil(2^(24 + bits) / d): at most 2^25, so the product fits 49 bits
    unsigned bits;        // ceil(log2 d)

    uint32_t divide(uint32_t n) const
    {
        // The constant shift first, so that a 32-bit core shifts one word and not two.
        return static_cast<uint32_t>((static_cast<uint64_t>(n) * multiplier) >> 24) >> bits;
    }
};

// Exact because multiplier * d exceeds 2^(24 + bits) by less than d <= 2^bits, so the error
// n * (multiplier * d - 2^(24 + bits)) / (d * 2^(24 + bits)) stays below 2^24 / 2^(24 + bits)
// <= 1 / d, too little to reach the next whole quotient.
inline Divisor divisorFor(uint32_t d)
{
    unsigned bits = 0;
    while ((uint64_t(1) << bits) < d)
        ++bits;
    const uint64_t power = uint64_t(1) << (24 + bits);
    return Divisor{static_cast<uint32_t>((power + d - 1) / d), bits};
}

// floor(n / d) for every 32-bit n and d from 1 to 2^32 - 1, as two 32 x 32 multiplies (no
// 64-bit divide, which is a library call on a 32-bit core): for a divisor that holds while
// many numerators pass, made once by wideDivisorFor.
struct WideDivisor {
    uint32_t high;  // M = floor((2^64 - 1) / d), in two halves
    uint32_t low;

    uint32_t divide(uint32_t n) const
    {
        // floor((n + 1) * M / 2^64), with n + 1 kept apart so that it cannot wrap: the low
        // product plus low fits 64 bits, and so does the high one plus high plus its carry.
        const uint64_t lo = uint64_t(n) * low + low;
        const uint64_t mid = uint64_t(n) * high + high + (lo >> 32);
        return static_cast<uint32_t>(mid >> 32);
    }
};

// Exact: with M * d = 2^64 - 1 - r, 0 <= r < d, and n = q * d + k, 0 <= k < d,
// (n + 1) * M / 2^64 = q + (k + 1) / d - (n + 1) * (1 + r) / (d * 2^64). The last term is
// above 0 and, as (n + 1) * (1 + r) <= 2^32 * 2^32, at most 1 / d <= (k + 1) / d: the value
// lies in [q, q + 1).
inline WideDivisor wideDivisorFor(uint32_t d)
{
    const uint64_t m = UINT64_MAX / d;
    return WideDivisor{static_cast<uint32_t>(m >> 32), static_cast<uint32_t>(m)};
}

#endif
