// The multiply-and-shift division against the plain one.
#include "divisor.h"

#include <gtest/gtest.h>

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

}  // namespace
