// The coordinate difference: a coordinate less the single-precision origin,
// formed in extended precision and rounded to a double; the fast path by a
// double subtraction where that is exact, held to the reference way.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "difference.h"
#include "double_bits.h"
#include "extended.h"

namespace {

TEST(coordinate_difference, is_formed_in_extended_precision_against_the_single_origin) {
    // 0.1 less the single nearest to 0.1: exactly -53687091 * 2^-55.
    EXPECT_EQ(coordinate_difference(0.1, difference_origin_of(0.1f)), -53687091.0 * std::ldexp(1.0, -55));
    EXPECT_EQ(coordinate_difference(0.2, difference_origin_of(0.1f)), 1801439824104653.0 * std::ldexp(1.0, -54));
    EXPECT_EQ(coordinate_difference(12000.0, difference_origin_of(10000.0f)), 2000.0);
    // Rounded twice, first to 64 bits and then to 53: the exact difference
    // lies just below the midpoint between 1 + 2^-52 and 1 + 2^-51, the
    // extended result is that midpoint, and the tie goes to the even 1 + 2^-51.
    // A plain double subtraction rounds once and gives 1 + 2^-52.
    double c = 1.0 + std::ldexp(1.0, -51);
    float o = std::ldexp(1.0f, -53) + std::ldexp(1.0f, -76);
    volatile double once = c - static_cast<double>(o);
    EXPECT_EQ(once, 1.0 + std::ldexp(1.0, -52));
    EXPECT_EQ(coordinate_difference(c, difference_origin_of(o)), c);
}

// The double subtraction stands in for the extended one only where the exact
// difference fits in 64 bits. Random coordinates and origins of both signs,
// at every distance of their exponents around the edges of that range, where
// a difference of 65 bits or more is rounded twice by the extended way and
// once by a double subtraction, and they part now and then.
TEST(coordinate_difference, equals_the_extended_way_at_every_exponent_distance) {
    std::mt19937_64 random(20261220);
    int rounded_twice_apart = 0;
    for (int distance = -16; distance <= 48; distance++) {
        for (int i = 0; i < 8000; i++) {
            int o_exponent = static_cast<int>(random() % 40) - 20;
            float o = std::ldexp(static_cast<float>((random() >> 40) | (1u << 23)), o_exponent - 23);
            double c = std::ldexp(static_cast<double>((random() >> 11) | (1ull << 52)), o_exponent + distance - 52);
            if (random() & 1)
                o = -o;
            if (random() & 1)
                c = -c;
            double expected = coordinate_difference_reference(c, o);
            volatile double once = c - static_cast<double>(o);
            rounded_twice_apart += bits_of(once) != bits_of(expected);
            ASSERT_EQ(bits_of(coordinate_difference(c, difference_origin_of(o))), bits_of(expected))
                << std::hexfloat << c << " - " << o << " at distance " << distance;
        }
    }
    // The sample reaches differences that the two ways round apart.
    EXPECT_GT(rounded_twice_apart, 20);
}

TEST(coordinate_difference, equals_the_extended_way_at_zeros_and_the_ends) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double largest = std::numeric_limits<double>::max();
    const double infinity = std::numeric_limits<double>::infinity();
    const double coordinates[] = {0.0, -0.0, tiny, -tiny, 1e-310, 1e-300, 0.5, 1.0, 10000.0, 1e15, 1e300,
                                  largest, -largest, infinity};
    const float origins[] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), 1e-40f, 1e-30f, 0.1f, 1.0f,
                             12.7f, 10000.0f, std::numeric_limits<float>::max(), -1.0f};
    for (double c : coordinates) {
        for (float o : origins) {
            EXPECT_EQ(bits_of(coordinate_difference(c, difference_origin_of(o))), bits_of(coordinate_difference_reference(c, o)))
                << std::hexfloat << c << " - " << o;
        }
    }
}

} // namespace
