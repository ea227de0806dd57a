// The first pass's shortcut: whether a coordinate field lies above a running
// minimum, told from its leading digits without reading it in full. The
// field holds only '.', '/' and digits (as every coordinate field of an item
// record does); the eight bytes from its start are loaded, but only the
// field's own bytes decide.
//
// Why it holds: a field of at most 19 characters reads as its exact integer
// acc < 10^19 divided once by an exact 10^k (k <= 18), rounded to 64 bits,
// then to a double. acc / 10^k is never below the integer i its leading
// digits make, and both roundings keep order and leave i (below 2^53 for up
// to 15 digits) where it stands, so the value read is at least i, and at
// least 10^(n-1) for n leading digits of which the first is not 0.
#ifndef TOVREK_NUMBERS_BOUND_H
#define TOVREK_NUMBERS_BOUND_H

#include <cstddef>

#include "digit_words.h"
#include "padded_text.h"

// true when a bound is found, with
//     minimum < *bound <= parse_coordinate_field(field),
// so the field cannot lower the minimum, nor any later one, which is never
// above it; and since the field's value and *bound then both lie above every
// such minimum, *bound may stand for the value in every later comparison with
// one. false otherwise (a field of more than 19 characters, 16 or more leading
// digits, or an integer part not above the minimum), *bound unspecified: the
// field must be read.
inline bool coordinate_lies_above(padded_text field, double minimum, double *bound);

// The same test the whole way, out of line, with the integer of the leading
// digits as the bound; coordinate_lies_above settles the common case inline
// and hands the rest to it.
bool coordinate_integer_lies_above(padded_text field, double minimum, double *bound);

// ---- the common case, inline in the first pass's loop -----------------------------

enum { coordinate_bound_field_limit = 19 }; // 19 digits stay below 10^19 < 2^64

// 10^(n-1), the least integer of n digits, for n < 8: with the first digit not
// 0 and n leading digits the value is at least this.
inline constexpr double coordinate_least_of_digits[8] = {0, 1, 10, 100, 1000, 10000, 100000, 1000000};

inline bool coordinate_lies_above(padded_text field, double minimum, double *bound) {
#if TOVREK_WORDS_IN_BYTE_ORDER
    uint64_t stops = word_non_digits(word_digit_values(load_word(field.text)));
    if (field.length <= coordinate_bound_field_limit && stops != 0 && field.text[0] != '0') {
        size_t digits = static_cast<size_t>(first_marked(stops)); // the lowest mark is exact
        if (digits > field.length)
            digits = field.length;
        if (coordinate_least_of_digits[digits] > minimum) {
            *bound = coordinate_least_of_digits[digits];
            return true;
        }
    }
#endif
    return coordinate_integer_lies_above(field, minimum, bound);
}

#endif
