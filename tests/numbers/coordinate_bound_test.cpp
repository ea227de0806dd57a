// coordinate_lies_above against its contract: when it finds a bound b,
// minimum < b <= the value parse_coordinate_field reads, so b compares with
// the minimum and every smaller one as the value would. Each field starts a
// block and has the padding after it that the contract lets be read, bytes
// that may be digits, which must not count.
#include "bound.h"
#include "coordinate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// One field at the start of a block of its own, then `after` and commas up to
// exactly text_padding bytes past the field, so that AddressSanitizer sees a
// read before the field or beyond its padding.
struct placed_field {
    char *block;
    padded_text field;
};

placed_field place(const std::string &field, const std::string &after) {
    std::string bytes = field + after;
    bytes.resize(field.size() + text_padding, ',');
    char *block = new char[bytes.size()];
    std::memcpy(block, bytes.data(), bytes.size());
    return placed_field{block, padded_text{block, field.size()}};
}

// Checks the contract for one field and minimum; returns whether a bound was
// found.
bool bound_holds(const std::string &field, const std::string &after, double minimum) {
    placed_field f = place(field, after);
    double value = parse_coordinate_field(f.field);
    double bound = -1;
    bool found = coordinate_lies_above(f.field, minimum, &bound);
    double slow_bound = -1;
    bool slow_found = coordinate_integer_lies_above(f.field, minimum, &slow_bound);
    delete[] f.block;
    if (found) {
        EXPECT_LT(minimum, bound) << "\"" << field << "\" then \"" << after << "\"";
        EXPECT_LE(bound, value) << "\"" << field << "\" then \"" << after << "\"";
    }
    if (slow_found) {
        EXPECT_LT(minimum, slow_bound) << "\"" << field << "\" then \"" << after << "\"";
        EXPECT_LE(slow_bound, value) << "\"" << field << "\" then \"" << after << "\"";
    }
    // The quick test settles only what the whole test would settle too.
    EXPECT_EQ(found, slow_found) << "\"" << field << "\" then \"" << after << "\"";
    return found;
}

TEST(coordinate_lies_above, finds_a_bound_exactly_where_the_integer_part_shows_it) {
    struct row {
        const char *field;
        const char *after; // the bytes that follow the field in its buffer
        double minimum;
        bool found;
        const char *shows;
    };
    const row rows[] = {
        {"12.5", ",", 5, true, "two digits are at least 10"},
        {"12.5", ",", 11.5, true, "the integer 12 is above the minimum"},
        {"12.5", ",", 12, false, "an integer part equal to the minimum says nothing"},
        {"12.5", ",", 12.25, false, "the value lies above, the integer part does not show it"},
        {"0.5", ",", 0, false, "an integer part of 0 is above no minimum"},
        {"0012", ",", 5, true, "leading zeros: the integer 12, not 10^3"},
        {"0009", ",", 10, false, "leading zeros do not count as digits"},
        {".75", ",", 0.5, false, "no integer digits"},
        {"7/9", ",", 6.5, true, "'/' ends the digits"},
        {"7/9", ",", 7, false, "and what follows it does not count"},
        {"5", "99999,", 4, true, "a field of one digit"},
        {"5", "99999,", 10, false, "digits after the field's end are not the field's"},
        {"12", "345678901", 13, false, "nor when all eight bytes are digits"},
        {"", "12345678,", 0, false, "an empty field reads as 0"},
        {"99999999", ",", 9999, true, "eight digits, the whole word"},
        {"1234567890123456", ",", 1e14, false, "16 integer digits are not looked at"},
        {"123456789012345.5", ",", 1e14, true, "15 integer digits are"},
        {"1234567890123456789", ",", 5, false, "19 digits"},
        {"1.000000000000000001", ",", 0.5, false, "more than 19 characters are read in full"},
        {"9999.9999", ",", 9999.99, false, "9999 is not above 9999.99"},
        {"10000", ",", 9999.5, true, "five digits against a minimum of four"},
    };
    for (const row &r : rows)
        EXPECT_EQ(bound_holds(r.field, r.after, r.minimum), r.found)
            << "\"" << r.field << "\" against " << r.minimum << ": " << r.shows;
}

std::string random_field(std::mt19937_64 &random) {
    static const char letters[] = "0123456789012345678901234567890123456789./";
    std::string s(random() % 4, '0');
    for (int n = static_cast<int>(random() % 8); n > 0; n--)
        s += static_cast<char>('0' + random() % 10);
    if (random() % 3)
        s += '.';
    for (int n = static_cast<int>(random() % 14); n > 0; n--)
        s += letters[random() % (sizeof letters - 1)];
    if (s.size() > 22)
        s.resize(22);
    return s;
}

// Random fields of the letters a coordinate field holds, before bytes that
// are digits as often as not, against minimums around
// their values; a found bound then compares with every smaller minimum as the
// value does.
TEST(coordinate_lies_above, holds_its_contract_on_random_fields) {
    std::mt19937_64 random(12);
    for (int i = 0; i < 200000; i++) {
        std::string field = random_field(random);
        std::string after = std::string(1, static_cast<char>('0' + random() % 10)) + "123456789";
        if (random() % 2)
            after = ",Y=1";
        double value = parse_coordinate(field.data(), field.size());
        double minimum;
        switch (random() % 4) {
        case 0: minimum = 0; break;
        case 1: minimum = value; break;
        case 2: minimum = value * (0.5 + static_cast<double>(random() % 1000) / 2000); break;
        default: minimum = static_cast<double>(random() % 10000); break;
        }
        if (!bound_holds(field, after, minimum))
            continue;
        placed_field f = place(field, after);
        double bound;
        ASSERT_TRUE(coordinate_lies_above(f.field, minimum, &bound));
        delete[] f.block;
        double later = minimum * static_cast<double>(random() % 1001) / 1000;
        ASSERT_EQ(bound < later, value < later) << "\"" << field << "\" against " << later;
    }
}

} // namespace
