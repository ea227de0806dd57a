// The fast paths of parse_coordinate and format_coordinate against the reference
// algorithms they shortcut, byte for byte and bit for bit. Seeded, so a
// failure repeats.
//
// By hand, for a long run: TOVREK_DIFFERENTIAL_COUNT sets the values per test
// (default 400000; 10^8 over several processes is the long check) and
// TOVREK_DIFFERENTIAL_SEED picks the process's share: its random streams, and
// which of the x.xxx5 boundaries below 10000 its sweep visits (every one when
// the processes' seeds run 0, 1, ... and their counts are large enough).
#include "double_bits.h"
#include "coordinate.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

uint64_t setting(const char *name, uint64_t otherwise) {
    const char *text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : otherwise;
}

uint64_t value_count() { return setting("TOVREK_DIFFERENTIAL_COUNT", 400000); }
uint64_t seed() { return setting("TOVREK_DIFFERENTIAL_SEED", 0); }

std::mt19937_64 random_stream(uint64_t test) { return std::mt19937_64(seed() * 1000003 + test); }

// How many values each way compared, told at the end of the run.
uint64_t texts_compared = 0, values_compared = 0;

class compared_counts : public ::testing::Environment {
  public:
    void TearDown() override {
        std::printf("differential: %llu values written, %llu texts read, both ways\n",
                    static_cast<unsigned long long>(texts_compared),
                    static_cast<unsigned long long>(values_compared));
    }
};
::testing::Environment *const counts = ::testing::AddGlobalTestEnvironment(new compared_counts);

// Compares one value; returns false (after a gtest failure) when the two ways
// differ, so a loop can stop at the first difference.
bool same_text(double value) {
    char fast[coordinate_text_size], reference[coordinate_text_size];
    texts_compared++;
    std::memset(fast, 'x', sizeof fast);
    int fast_length = format_coordinate(value, fast);
    int reference_length = format_coordinate_reference(value, reference);
    if (fast_length == reference_length && std::memcmp(fast, reference, reference_length + 1) == 0)
        return true;
    ADD_FAILURE() << std::hexfloat << value << std::defaultfloat << " (" << value
                  << "): fast \"" << std::string(fast, fast_length) << "\" reference \""
                  << std::string(reference, reference_length) << "\"";
    return false;
}

bool same_value(const std::string &text) {
    values_compared++;
    uint64_t fast = bits_of(parse_coordinate(text.data(), text.size()));
    uint64_t reference = bits_of(parse_coordinate_reference(text.data(), text.size()));
    if (fast == reference)
        return true;
    ADD_FAILURE() << "\"" << text << "\": fast " << std::hex << fast << " reference " << reference;
    return false;
}

// value, then up to `ulps` neighbours on either side, with either sign.
bool same_text_around(double value, int ulps) {
    double below = value, above = value;
    if (!same_text(value) || !same_text(-value))
        return false;
    for (int i = 0; i < ulps; i++) {
        below = std::nextafter(below, 0.0);
        above = std::nextafter(above, HUGE_VAL);
        if (!same_text(below) || !same_text(above) || !same_text(-below))
            return false;
    }
    return true;
}

// A double with a random exponent in [low, high) and a random significand.
double random_double(std::mt19937_64 &random, int low_exponent, int high_exponent) {
    std::uniform_int_distribution<int> exponent(low_exponent, high_exponent - 1);
    double fraction = 1.0 + std::ldexp(static_cast<double>(random() >> 12), -52);
    return std::ldexp(fraction, exponent(random));
}

// ---- the table the fast reading scales by -------------------------------------

TEST(fast_paths, exact_power_table_is_power_of_ten_bit_for_bit) {
    for (int k = 0; k < exact_power_table_size; k++) {
        soft_extended table = ext_to_bits(exact_power_of_ten(k));
        soft_extended computed = ext_to_bits(power_of_ten(k));
        EXPECT_EQ(table.sign_exponent, computed.sign_exponent) << "10^" << k;
        EXPECT_EQ(table.significand, computed.significand) << "10^" << k;
    }
}

// ---- writing ------------------------------------------------------------------

// The places where the fast path hands over or changes its arithmetic: 0.0001,
// one, each power of ten up to 10^21 (the fifteen-digit cap starts at 10^11,
// the reference way at 10^20), the halves at 0.0005 and near them.
TEST(fast_format, agrees_at_every_seam) {
    for (int k = -5; k <= 21; k++)
        ASSERT_TRUE(same_text_around(std::pow(10.0, k), 64)) << "10^" << k;
    const double seams[] = {0.0005, 0.0004999, 0.9995, 0.99995, 9999.9995, 999999999999.9995,
                            0.3125, 0.6875, 0.0625, 1.0625, 2.6745, 1.0005, 4503599627370496.0,
                            9007199254740992.0, 18446744073709551616.0, DBL_MIN, DBL_MAX};
    for (double v : seams)
        ASSERT_TRUE(same_text_around(v, 64)) << v;
    ASSERT_TRUE(same_text(HUGE_VAL));
    ASSERT_TRUE(same_text(-HUGE_VAL));
    ASSERT_TRUE(same_text(std::nan("")));
    ASSERT_TRUE(same_text(0.0));
    ASSERT_TRUE(same_text(-0.0));
}

TEST(fast_format, agrees_on_random_magnitudes_and_bit_patterns) {
    std::mt19937_64 random = random_stream(1);
    uint64_t count = value_count() / 2;
    for (uint64_t i = 0; i < count; i++) {
        // Spread over 10^-5 .. 10^21, where the fast path and its seams lie.
        double v = random_double(random, -17, 71);
        ASSERT_TRUE(same_text((random() & 1) ? -v : v));
        // Any finite bit pattern, subnormals and the far exponents included.
        double any = double_of(random());
        if (std::isfinite(any)) {
            ASSERT_TRUE(same_text(any));
        }
    }
}

// Exact halves k / 2^n: the sixteenths at every magnitude, and the finer
// dyadic fractions below 10000 whose last binary digit decides a rounding.
TEST(fast_format, agrees_on_exact_halves) {
    std::mt19937_64 random = random_stream(2);
    uint64_t count = value_count() / 3;
    for (uint64_t k = 0; k < 16 * 2000; k++)
        ASSERT_TRUE(same_text(k / 16.0));
    for (uint64_t i = 0; i < count; i++) {
        double integer = std::floor(random_double(random, 0, 66));
        ASSERT_TRUE(same_text(integer + (2 * static_cast<int>(random() % 8) + 1) / 16.0));
        int n = 1 + static_cast<int>(random() % 40);
        double fine = std::ldexp(static_cast<double>(random() % (10000ull << n)), -n);
        ASSERT_TRUE(same_text(fine));
        ASSERT_TRUE(same_text(-fine));
    }
}

// A few ulps around x.xxx5 below 10000 (a strided sweep, see the head of the
// file) and around fifteen-digit halves from 10^12 to 10^20.
TEST(fast_format, agrees_around_rounding_boundaries) {
    const uint64_t boundaries = 10000 * 1000ull; // (2i + 1) / 2000 for i below this
    const int ulps = 3;
    uint64_t sweep = value_count() / 2 / (3 * ulps + 2);
    uint64_t stride = sweep >= boundaries ? 1 : boundaries / (sweep + 1);
    for (uint64_t i = seed() % stride; i < boundaries; i += stride)
        ASSERT_TRUE(same_text_around((2.0 * static_cast<double>(i) + 1) / 2000.0, ulps)) << i;

    std::mt19937_64 random = random_stream(3);
    uint64_t halves = value_count() / 2 / (3 * ulps + 2);
    std::uniform_int_distribution<uint64_t> fifteen_digits(100000000000000ull, 999999999999999ull);
    std::uniform_int_distribution<int> place(-3, 5);
    for (uint64_t i = 0; i < halves; i++) {
        // D followed by a 5 in the 16th place, at 10^12 .. 10^20.
        double half = (static_cast<double>(fifteen_digits(random)) * 10 + 5) *
                      std::pow(10.0, place(random));
        ASSERT_TRUE(same_text_around(half, ulps)) << std::hexfloat << half;
    }
}

// What the part writer passes: a coordinate with 0 to 6 decimals below 10000
// minus an origin held in single precision, formed in extended and rounded once.
TEST(fast_format, agrees_on_differences_against_single_precision_origins) {
    std::mt19937_64 random = random_stream(4);
    std::uniform_int_distribution<int> decimals(0, 6);
    uint64_t count = value_count();
    for (uint64_t i = 0; i < count; i++) {
        int places = decimals(random);
        double scale = std::pow(10.0, places);
        double coordinate = static_cast<double>(random() % (10000 * static_cast<uint64_t>(scale) + 1)) / scale;
        float origin = static_cast<float>(static_cast<double>(random() % 100000000) / 10000.0);
        if (random() % 4 == 0)
            origin = static_cast<float>(coordinate); // an item at the origin
        double difference = ext_to_double(ext_sub(ext_from_double(coordinate), ext_from_double(static_cast<double>(origin))));
        ASSERT_TRUE(same_text(difference)) << coordinate << " - " << origin;
    }
}

// The fast paths: 1 <= |v| < 2^14 told by the exponent, and the word writers
// for up to four and for five to eight integer digits. Their ends at 1, 2^13,
// 9999.9995, 10^4, 2^14 and 10^8, every binary exponent on the way, and every
// three-decimal text with each count of integer digits, so that each lane of
// the digit splits shows in some result.
TEST(fast_format, agrees_across_the_short_way) {
    for (int e = -2; e <= 28; e++)
        ASSERT_TRUE(same_text_around(std::ldexp(1.0, e), 64)) << "2^" << e;
    const double ends[] = {9999.9995,  9999.9994999, 9999.999,      10000.0005,     16383.9995,
                           8191.9995,  1.0005,       99999999.9995, 99999999.99949, 100000000.0005};
    for (double v : ends)
        ASSERT_TRUE(same_text_around(v, 64)) << v;
    const double integer_parts[] = {0,     1,     7,     9,      10,     42,      99,       100,
                                    508,   999,   1000,  4096,   8191,   8192,    9999,     10000,
                                    16383, 16384, 99999, 100000, 654321, 1000000, 12345678, 99999999};
    for (double integer : integer_parts)
        for (int thousandths = 0; thousandths < 1000; thousandths++)
            ASSERT_TRUE(same_text_around(integer + thousandths / 1000.0, 1)) << integer << " " << thousandths;

    std::mt19937_64 random = random_stream(8);
    uint64_t count = value_count() / 4;
    for (uint64_t i = 0; i < count; i++) {
        double v = random_double(random, -14, 28);
        ASSERT_TRUE(same_text((random() & 1) ? -v : v));
    }

    // Every integer part below 10^4 has its own text on the fast path: each
    // with a random count of thousandths, and just below the next integer,
    // where the rounding carries into it.
    for (int integer = 0; integer < 10000; integer++) {
        double v = integer + static_cast<double>(random() % 1000) / 1000.0;
        ASSERT_TRUE(same_text_around(v, 1)) << v;
        ASSERT_TRUE(same_text_around(integer + 0.9995, 1)) << integer;
    }
}

// ---- reading ------------------------------------------------------------------

std::string random_digits(std::mt19937_64 &random, int count) {
    std::string s;
    for (int i = 0; i < count; i++)
        s += static_cast<char>('0' + random() % 10);
    return s;
}

// A coordinate field as a layout holds it: digits, a point, 1 to 8 decimals.
std::string field_text(std::mt19937_64 &random) {
    std::string s = random_digits(random, static_cast<int>(random() % 6));
    if (random() % 8 != 0)
        s += '.' + random_digits(random, 1 + static_cast<int>(random() % 8));
    return s;
}

TEST(fast_parse, agrees_on_coordinate_fields) {
    std::mt19937_64 random = random_stream(5);
    uint64_t count = value_count();
    for (uint64_t i = 0; i < count; i++)
        ASSERT_TRUE(same_value(field_text(random)));
}

// Digit runs around the 19 digits a 64-bit integer holds, with the point
// anywhere, leading zeros, and runs of 20 to 60 digits that go the reference way.
TEST(fast_parse, agrees_on_long_digit_runs) {
    std::mt19937_64 random = random_stream(6);
    const char *edges[] = {"18446744073709551615", "18446744073709551616", "1844674407370955161.5",
                           "1844674407370955161.6", ".18446744073709551615", "9999999999999999999",
                           "99999999999999999999", "0.000000000000000000000000001",
                           "0.0000000000000000000000000001", "100000000000000000000000000000"};
    for (const char *text : edges)
        ASSERT_TRUE(same_value(text));
    uint64_t count = value_count() / 2;
    for (uint64_t i = 0; i < count; i++) {
        std::string digits = random_digits(random, 15 + static_cast<int>(random() % 8));
        if (random() % 3 == 0)
            digits = random_digits(random, 20 + static_cast<int>(random() % 40));
        if (random() % 4 == 0)
            digits.insert(0, std::string(random() % 30, '0'));
        if (random() % 5 != 0)
            digits.insert(random() % (digits.size() + 1), ".");
        ASSERT_TRUE(same_value(digits));
    }
}

// Texts from the letters the grammar knows and the ones that end it: blanks,
// signs, several points, '/', exponent letters with and without digits.
TEST(fast_parse, agrees_on_mixed_texts) {
    std::mt19937_64 random = random_stream(7);
    static const char alphabet[] = "0123456789012345678901234567890123456789....//  \t+-eE";
    const size_t letters = sizeof alphabet - 1;
    uint64_t count = value_count();
    for (uint64_t i = 0; i < count; i++) {
        std::string text;
        for (int n = static_cast<int>(random() % 3); n > 0; n--)
            text += (random() & 1) ? ' ' : '\t';
        if (random() % 3 == 0)
            text += "+-"[random() % 2];
        if (random() % 2)
            text += field_text(random);
        for (int n = static_cast<int>(random() % 12); n > 0; n--)
            text += alphabet[random() % letters];
        ASSERT_TRUE(same_value(text));
    }
}

// parse_coordinate_field against parse_coordinate, which the reference reading
// already agrees with, on one text at the start of a heap block with exactly
// text_padding given bytes after it, so that AddressSanitizer sees any read
// before the field or past its padding, and bytes of the padding that are not
// masked off change the value.
bool same_field_value(const std::string &text, const char after[text_padding]) {
    values_compared++;
    char *block = new char[text.size() + text_padding];
    std::memcpy(block, text.data(), text.size());
    std::memcpy(block + text.size(), after, text_padding);
    uint64_t field = bits_of(parse_coordinate_field(padded_text{block, text.size()}));
    delete[] block;

    char *alone = new char[text.size() + 1]; // never empty, for new[]
    std::memcpy(alone, text.data(), text.size());
    uint64_t general = bits_of(parse_coordinate(alone, text.size()));
    delete[] alone;

    uint64_t reference = bits_of(parse_coordinate_reference(text.data(), text.size()));
    if (field == reference && general == reference)
        return true;
    ADD_FAILURE() << "\"" << text << "\" before \"" << std::string(after, text_padding) << "\": field " << std::hex
                  << field << " general " << general << " reference " << reference;
    return false;
}

// Padding to stand after a field: what a record puts there, the zeros after
// a buffer, and what would show a byte after the field that is not masked
// off (digits, points, the byte '.' ^ '0', bytes with the top bit set).
void random_after(std::mt19937_64 &random, char after[text_padding]) {
    static const char *const fixed[] = {",Y=1.5,XE=2,YE=3", ",\r\nLAND:X=12.5,Y", "1234567890123456", "................",
                                        "9.9.9.9.9.9.9.9.", "\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e\x1e",
                                        "\xff\xfe\x80\x8a\x2e\x2f\x3a\x30\x39\x7f\x01\x1e\xba\xfa\x20\x09"};
    const size_t fixed_count = sizeof fixed / sizeof fixed[0];
    switch (random() % 4) {
    case 0:
        std::memset(after, 0, text_padding);
        return;
    case 1:
        for (int i = 0; i < text_padding; i++)
            after[i] = static_cast<char>(random());
        return;
    default:
        std::memcpy(after, fixed[random() % fixed_count], text_padding);
    }
}

// Every length from 1 to 16 and every place of the point (none, each position,
// two points), digits at random; now and then one character spoiled by a
// point or a '/', the bytes other than digits that a record's field holds.
TEST(fast_parse, field_reading_agrees_at_every_length_and_point) {
    std::mt19937_64 random = random_stream(9);
    static const char spoilers[] = "./";
    const size_t spoiler_count = sizeof spoilers - 1;
    uint64_t rounds = 1 + value_count() / 8 / (16 * 18);
    char after[text_padding];
    for (uint64_t round = 0; round < rounds; round++) {
        for (size_t length = 1; length <= 16; length++) {
            for (size_t point = 0; point <= length + 1; point++) {
                std::string text = random_digits(random, static_cast<int>(length));
                if (point < length)
                    text[point] = '.'; // point == length: none
                if (point == length + 1 && length > 2) {
                    text[random() % length] = '.';
                    text[random() % length] = '.';
                }
                if (random() % 4 == 0)
                    text[random() % length] = spoilers[random() % spoiler_count];
                random_after(random, after);
                ASSERT_TRUE(same_field_value(text, after));
            }
        }
    }
}

// Every text of up to 8 characters, and every one of 9 to 16 in the last eight
// (the first of them digits), from '0', '5', '9', '.' and '/': each way a
// word can hold points and '/' among digits, at each place.
TEST(fast_parse, field_reading_agrees_on_every_arrangement_of_points_and_slashes) {
    std::mt19937_64 random = random_stream(11);
    static const char letters[] = "059./";
    const size_t letter_count = sizeof letters - 1;
    char after[text_padding];
    for (size_t length = 1; length <= 16; length++) {
        size_t free = length < 8 ? length : 8;
        size_t arrangements = 1;
        for (size_t i = 0; i < free; i++)
            arrangements *= letter_count;
        for (size_t n = 0; n < arrangements; n++) {
            std::string text = random_digits(random, static_cast<int>(length - free));
            for (size_t i = 0, rest = n; i < free; i++, rest /= letter_count)
                text += letters[rest % letter_count];
            random_after(random, after);
            ASSERT_TRUE(same_field_value(text, after));
        }
    }
}

// The usual fields with whatever the record puts after them; and lengths of
// 0 and beyond 16, which go to parse_coordinate.
TEST(fast_parse, field_reading_agrees_on_coordinate_fields) {
    std::mt19937_64 random = random_stream(10);
    char after[text_padding];
    const char *edges[] = {"", ".", "0", "0.", ".0", "9999999999999999", "999999999999999.9", ".999999999999999",
                           "12345678.1234567", "1234567.12345678", "12345678901234567", "./", "/5", "1.2/"};
    for (const char *text : edges) {
        random_after(random, after);
        ASSERT_TRUE(same_field_value(text, after));
    }
    uint64_t count = value_count() / 2;
    for (uint64_t i = 0; i < count; i++) {
        random_after(random, after);
        ASSERT_TRUE(same_field_value(field_text(random), after));
    }
}

} // namespace
