// The coordinate rules against a table of known answers that an exact
// computation of its own made (known_answers.py, exact rationals rounded to
// 64 bits and then to 53 by the rules' text), so that the reference way
// are not their own only reference. Every way in is held to the same answer:
// the reference reading and writing, the fast ones, the field reading inside a
// record, and the first pass's bound on the value read.
#include "double_bits.h"
#include "bound.h"
#include "coordinate.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct reading_answer {
    const char *text;
    uint64_t bits;
};

struct writing_answer {
    uint64_t bits;
    const char *text;
};

#include "known_answers.inc"

bool is_field_text(const std::string &text) {
    return text.find_first_not_of("0123456789./") == std::string::npos;
}

TEST(known_answers, reading) {
    for (const reading_answer &a : reading_answers) {
        std::string text = a.text;
        EXPECT_EQ(bits_of(parse_coordinate_reference(text.data(), text.size())), a.bits) << "reference \"" << text << "\"";
        EXPECT_EQ(bits_of(parse_coordinate(text.data(), text.size())), a.bits) << "\"" << text << "\"";
        // As a field of a record, for the texts a field can hold: the rest of
        // the record after it, then the padding of its line.
        if (!is_field_text(text))
            continue;
        std::string record = text + ",Y=0,a" + std::string(text_padding, '\0');
        EXPECT_EQ(bits_of(parse_coordinate_field(padded_text{record.data(), text.size()})), a.bits)
            << "field \"" << text << "\"";
    }
}

// For the texts a coordinate field can hold: a bound found lies above the
// minimum and not above the known value.
TEST(known_answers, the_first_pass_bound_lies_below_the_value) {
    const double minimums[] = {0, 0.5, 1, 9, 99.5, 1000, 9999.75, 1e7, 1e14};
    for (const reading_answer &a : reading_answers) {
        std::string text = a.text;
        if (!is_field_text(text))
            continue;
        std::string record = text + ",Y=0,a" + std::string(text_padding, '\0');
        for (double minimum : minimums) {
            double bound;
            if (coordinate_lies_above(padded_text{record.data(), text.size()}, minimum, &bound)) {
                EXPECT_LT(minimum, bound) << "\"" << text << "\"";
                EXPECT_LE(bound, double_of(a.bits)) << "\"" << text << "\"";
            }
        }
    }
}

TEST(known_answers, writing) {
    for (const writing_answer &a : writing_answers) {
        double value = double_of(a.bits);
        char fast[coordinate_text_size], reference[coordinate_text_size];
        int fast_length = format_coordinate(value, fast);
        int reference_length = format_coordinate_reference(value, reference);
        EXPECT_EQ(std::string(reference, reference_length), a.text) << std::hex << "reference 0x" << a.bits;
        EXPECT_EQ(std::string(fast, fast_length), a.text) << std::hex << "0x" << a.bits;
    }
}

} // namespace
