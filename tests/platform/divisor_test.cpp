// The multiply-and-shift divisions against the plain one.
#include "divisor.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

const uint32_t kNumerators = 1u << 24;

// Every numerator a sum of 8-bit components can reach, for the small divisors boxes have.
TEST(Divisor, EqualsPlainDivisionForEveryComponentSumOfSmallBoxes)
{
    for (uint32_t d = 1; d <= 300; ++d) {
        const Divisor divisor = divisorFor(d);
        for (uint32_t n = 0; n <= 255 * d; ++n)
            ASSERT_EQ(divisor.divide(n), n / d) << n << " / " << d;
    }
}

// Each divisor of the range at the numerators where an inexact form fails first: either side
// of a multiple, and the largest numerator allowed.
TEST(Divisor, EqualsPlainDivisionAtTheEdgesOfEveryQuotient)
{
    for (uint32_t d = 1; d <= (1u << 16); ++d) {
        const Divisor divisor = divisorFor(d);
        for (uint32_t q : {1u, 2u, 255u, 256u, (kNumerators - 1) / d}) {
            for (uint32_t n : {q * d - 1, q * d, q * d + d - 1}) {
                if (n < kNumerators) {
                    ASSERT_EQ(divisor.divide(n), n / d) << n << " / " << d;
                }
            }
        }
        ASSERT_EQ(divisor.divide(kNumerators - 1), (kNumerators - 1) / d) << d;
    }
}

// The wide form over the whole 32-bit range: small, power-of-two, near-power and largest
// divisors and random ones, at 0, the largest numerator, either side of multiples, and at random.
TEST(WideDivisor, EqualsPlainDivisionOverTheWholeRange)
{
    std::mt19937 random(29);
    std::vector<uint32_t> divisors = {1, 2, 3, 5, 7, 0xFFFFu, 0x10000u, 0x10001u, 0x7FFFFFFFu,
                                      0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int bits = 2; bits < 32; ++bits)
        for (uint32_t d : {(1u << bits) - 1, 1u << bits, (1u << bits) + 1})
            divisors.push_back(d);
    for (int i = 0; i < 2000; ++i)
        divisors.push_back(std::max<uint32_t>(1, uint32_t(random()) >> (random() % 32)));
    for (uint32_t d : divisors) {
        const WideDivisor divisor = wideDivisorFor(d);
        std::vector<uint32_t> numerators = {0, 1, d - 1, d, UINT32_MAX, UINT32_MAX - 1};
        for (uint32_t q : {1u, 2u, 3u, UINT32_MAX / d, UINT32_MAX / d - 1})
            for (uint64_t n : {uint64_t(q) * d - 1, uint64_t(q) * d, uint64_t(q) * d + d - 1})
                if (n <= UINT32_MAX)
                    numerators.push_back(uint32_t(n));
        for (int i = 0; i < 50; ++i)
            numerators.push_back(uint32_t(random()));
        for (uint32_t n : numerators)
            ASSERT_EQ(divisor.divide(n), n / d) << n << " / " << d;
    }
}

}  // namespace
