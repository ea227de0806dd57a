// Coordinate text: the system's own rules for reading a coordinate field into
// a double and writing a coordinate difference with three decimals. They are
// not correctly rounded conversions: reading rounds twice (to 64 bits, then to
// 53), writing keeps at most 15 significant digits and rounds halves away from
// zero, except the halves 0.3125 and 0.6875, which are written 0.312 and 0.687
// (the digits of a value below one come from a rounded scaled copy, see
// coordinate_literal.h). The literal algorithms there define every result;
// the functions here give exactly their results, bit for bit and byte for
// byte, by a shorter way where each literal step is exact.
#ifndef TOVREK_NUMBERS_COORDINATE_H
#define TOVREK_NUMBERS_COORDINATE_H

#include <cstddef>

#include "padded_text.h"
#include "words.h"

// ---- reading -------------------------------------------------------------------

// Reads the longest leading part of text[0, length) that fits the coordinate
// grammar; never fails. Equal to parse_coordinate_literal: while the
// significand stays below 2^64 its digits accumulate exactly in a 64-bit
// integer, and the one extended division by an exact 10^k and the rounding to
// a double are the literal ones. It hands over to the literal reading when
// the significand would reach 2^64, when 28 or more digits follow the point
// (10^27 is the largest power of ten held exactly), or when an exponent letter
// ends the significand.
double parse_coordinate(const char *text, size_t length);

// The same reading, for a field of an item record as its padded line holds
// it, which the record's match leaves with only '.', '/' and digits: a field
// of 1 to 16 characters of digits and at most one point (in its last eight
// for 9 to 16) is read by one 8-byte load from text and, for 9 to 16
// characters, one more that ends at text + length. Any other field hands over
// to parse_coordinate. Only the field and the padding after it are read. A
// field with other bytes may read wrongly: the short way tells a digit from a
// point or '/' by one bit of each byte, which needs no more in a record.
double parse_coordinate_field(padded_text field);

// The first pass's shortcut: whether a field lies above a running minimum,
// told from its leading digits without reading it in full. The field holds
// only '.', '/' and digits (as every coordinate field of an item record does);
// the eight bytes from its start are loaded, but only the field's own bytes
// decide. true when a bound is found, with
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

// ---- writing -------------------------------------------------------------------

// The longest text: the largest double has 313 characters, one more with '-'.
enum { coordinate_text_size = 320 };

// Writes the characters of one coordinate (no NUL counted, one stored after
// them) and returns their count. Equal to format_coordinate_literal. Values
// from 0.0001 up to 10^20 in magnitude, and every smaller one ("0.000"), are
// written from integer arithmetic on the double's bits (below one on the
// literal scaled copy, one extended division); 10^20 and up, and values that
// are not finite, hand over to the literal writing.
int format_coordinate(double value, char out[coordinate_text_size]);

// ---- the bound's common case, inline in the first pass's loop ------------------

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
