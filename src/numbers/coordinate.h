// Coordinate text: the system's own rules for reading a coordinate field into
// a double and writing a coordinate difference with three decimals. They are
// not correctly rounded conversions: reading rounds twice (64 bits, then 53),
// writing keeps at most 15 significant digits and rounds halves away from zero.
#ifndef TOVREK_NUMBERS_COORDINATE_H
#define TOVREK_NUMBERS_COORDINATE_H

#include <cstddef>
#include <cstdint>

#include "extended.h"

// Reads the longest leading part of text[0, length) that fits the coordinate
// grammar; never fails.
double parse_coordinate(const char *text, size_t length);

// The same reading, for a field that stands in a buffer after at least seven
// readable bytes (in an item record the tag and the field's name, "FLSH:X=",
// come first): a short field of digits and one point is read by 8-byte loads
// that end at text + length and may start up to seven bytes before text.
// Nothing at or after text + length is read.
double parse_coordinate_field(const char *text, size_t length);

// The number eight digit values (0 to 9, one a byte) spell, the first digit
// in the lowest byte; bytes of 0 before the digits are leading zeros.
uint64_t eight_digit_value(uint64_t digit_values);

// The longest text: the largest double has 313 characters, one more with '-'.
enum { coordinate_text_size = 320 };

// Writes the characters of one coordinate (no NUL counted, one stored after
// them) and returns their count.
int format_coordinate(double value, char out[coordinate_text_size]);

// The building blocks, exposed for their tests.
extended power_of_ten(int k); // 0 <= k <= 4932

struct digit_string {
    char digits[20]; // 1 to 19 of '0'..'9', NUL-terminated
    int length;
    int exponent;    // decimal exponent of the first digit
    bool exact;      // the digits are the value's complete expansion
};

void decimal_digits(extended v, digit_string *out); // v >= 0.0001
// Keeps the first n digits, the digit after them deciding alone (halves up);
// leaves exact as decimal_digits set it.
void round_digits(digit_string *d, int n); // 0 <= n <= 15

// The literal algorithms, step for step over extended reals. parse_coordinate
// and format_coordinate take a shorter way where every step of these is exact
// and hand everything else to them; the tests hold the two ways equal.
double parse_coordinate_literal(const char *text, size_t length);
int format_coordinate_literal(double value, char out[coordinate_text_size]);

// 10^k from the table the fast reading path scales by, 0 <= k <= 27 (10^27 is
// the largest power of ten a 64-bit significand holds exactly).
enum { exact_power_table_size = 28 };
extended exact_power_of_ten(int k);

#endif
