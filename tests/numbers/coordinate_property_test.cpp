// format_coordinate against exact decimal rounding of the double's exact value,
// computed here with integers (printf rounds halves to even, so it is no
// reference), and parse_coordinate against strtod. Seeded, so a failure repeats.
#include "coordinate.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

typedef unsigned __int128 wide;

std::string format(double value) {
    char out[coordinate_text_size];
    int n = format_coordinate(value, out);
    return std::string(out, n);
}

std::string wide_to_text(wide n) {
    std::string s;
    do {
        s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
        n /= 10;
    } while (n != 0);
    return s;
}

// |value| = significand x 2^exponent exactly, with significand < 2^53.
void split(double value, uint64_t *significand, int *exponent) {
    int e;
    double fraction = std::frexp(std::fabs(value), &e);
    *significand = static_cast<uint64_t>(std::ldexp(fraction, 53));
    *exponent = e - 53;
}

// q = round(numerator / 2^shift), halves going up.
wide divide_rounding_halves_up(wide numerator, int shift) {
    if (shift <= 0)
        return numerator << -shift;
    wide q = numerator >> shift;
    wide remainder = numerator - (q << shift);
    if (2 * remainder >= (static_cast<wide>(1) << shift))
        q++;
    return q;
}

std::string with_sign(double value, const std::string &magnitude) {
    return value < 0 ? "-" + magnitude : magnitude;
}

// |value| rounded to three decimals, halves away from zero; |value| < 10^12.
std::string three_decimals(double value) {
    uint64_t significand;
    int exponent;
    split(value, &significand, &exponent);
    wide thousandths = divide_rounding_halves_up(static_cast<wide>(significand) * 1000, -exponent);
    std::string fraction = wide_to_text(thousandths % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    std::string magnitude = wide_to_text(thousandths / 1000) + "." + fraction;
    return thousandths == 0 ? magnitude : with_sign(value, magnitude); // no "-0.000"
}

// |value| rounded to 15 significant digits, halves up, the places after them
// written as '0'; 10^12 <= |value| < 10^20.
std::string fifteen_digits(double value) {
    uint64_t significand;
    int exponent;
    split(value, &significand, &exponent);
    // In hundredths: |value| >= 10^12 keeps at most two decimals.
    wide hundredths_times_2_13 = static_cast<wide>(significand) * 100 << (exponent + 13);
    int integer_digits = static_cast<int>(wide_to_text(hundredths_times_2_13 >> 13).size()) - 2;
    wide unit = 1;
    for (int i = 0; i < integer_digits - 13; i++)
        unit *= 10;
    wide divisor = unit << 13;
    wide q = hundredths_times_2_13 / divisor;
    if (2 * (hundredths_times_2_13 % divisor) >= divisor)
        q++;
    wide hundredths = q * unit;
    std::string fraction = wide_to_text(hundredths % 100);
    fraction.insert(0, 2 - fraction.size(), '0');
    return with_sign(value, wide_to_text(hundredths / 100) + "." + fraction + "0");
}

// A double with a random exponent and significand in [low, high).
double random_double(std::mt19937_64 &random, int low_exponent, int high_exponent) {
    std::uniform_int_distribution<int> exponent(low_exponent, high_exponent - 1);
    double fraction = 1.0 + std::ldexp(static_cast<double>(random() >> 12), -52);
    return std::ldexp(fraction, exponent(random));
}

double random_sign(std::mt19937_64 &random, double value) { return (random() & 1) ? -value : value; }

TEST(format_property, rounds_exact_value_to_three_decimals_from_one_to_10_12) {
    std::mt19937_64 random(20240601);
    const double high = 1e12;
    int checked = 0;
    // Doubles spread over every binade.
    while (checked < 100000) {
        double v = random_double(random, 0, 40);
        if (v >= high)
            continue;
        v = random_sign(random, v);
        ASSERT_EQ(format(v), three_decimals(v)) << std::hexfloat << v;
        checked++;
    }
    // The doubles closest to a half of the third decimal, where rounding decides.
    std::uniform_int_distribution<int> digits(0, 11);
    std::uniform_int_distribution<int> thousandth(0, 999);
    for (int i = 0; i < 40000; i++) {
        double integer = std::floor(std::ldexp(1.0, digits(random) * 3) * (1.0 + std::ldexp(static_cast<double>(random() >> 12), -52)));
        if (integer < 1 || integer >= high - 1)
            continue;
        double half = integer + (2.0 * thousandth(random) + 1) / 2000.0;
        for (int step = -2; step <= 2; step++) {
            double v = half;
            for (int s = 0; s < std::abs(step); s++)
                v = std::nextafter(v, step < 0 ? 0.0 : high);
            v = random_sign(random, v);
            ASSERT_EQ(format(v), three_decimals(v)) << std::hexfloat << v;
        }
    }
    // Exact halves: the sixteenths with an odd numerator.
    for (int i = 0; i < 20000; i++) {
        double integer = std::floor(random_double(random, 0, 36));
        double v = integer + (2 * static_cast<int>(random() % 8) + 1) / 16.0;
        ASSERT_EQ(format(v), three_decimals(v)) << std::hexfloat << v;
    }
}

// Below one the digits come from a scaled copy, whose two roundings could
// carry a value across a half. Only the exact halves 0.3125 and 0.6875 cross.
TEST(format_property, below_one_only_two_halves_round_down) {
    std::mt19937_64 random(4);
    for (int i = 0; i < 50000; i++) {
        double v = random_sign(random, random_double(random, -13, 0));
        if (std::fabs(v) < 0.0001)
            continue;
        ASSERT_EQ(format(v), three_decimals(v)) << std::hexfloat << v;
    }
    for (int i = 0; i < 1000; i++) {
        double half = (2.0 * i + 1) / 2000.0;
        double v = half;
        for (int step = 0; step < 8; step++)
            v = std::nextafter(v, 0.0);
        for (int step = -8; step <= 8; step++, v = std::nextafter(v, 1.0)) {
            std::string expected = three_decimals(v);
            if (v == 0.3125)
                expected = "0.312";
            if (v == 0.6875)
                expected = "0.687";
            ASSERT_EQ(format(v), expected) << std::hexfloat << v;
        }
    }
}

TEST(format_property, keeps_fifteen_significant_digits_from_10_12_to_10_20) {
    std::mt19937_64 random(19700101);
    int checked = 0;
    while (checked < 50000) {
        double v = random_double(random, 39, 67);
        if (v < 1e12 || v >= 1e20)
            continue;
        v = random_sign(random, v);
        ASSERT_EQ(format(v), fifteen_digits(v)) << std::hexfloat << v;
        checked++;
    }
}

} // namespace

namespace {

// Layout-sized fields (integer part below 10^14, at most five decimals) read
// as the nearest double despite the two roundings; strtod is correctly rounded.
TEST(parse_property, short_fields_read_as_the_nearest_double) {
    std::mt19937_64 random(1023);
    std::uniform_int_distribution<int> integer_digits(1, 14), decimals(0, 5), digit(0, 9);
    for (int i = 0; i < 100000; i++) {
        std::string text;
        for (int n = integer_digits(random); n > 0; n--)
            text += static_cast<char>('0' + digit(random));
        int places = decimals(random);
        if (places > 0 || (random() & 1))
            text += '.';
        for (int n = places; n > 0; n--)
            text += static_cast<char>('0' + digit(random));
        double got = parse_coordinate(text.data(), text.size());
        ASSERT_EQ(got, std::strtod(text.c_str(), nullptr)) << text;
    }
}

} // namespace
