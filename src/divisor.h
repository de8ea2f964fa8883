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

#endif
