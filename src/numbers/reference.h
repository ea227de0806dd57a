// The reference way of the coordinate rules: the algorithms step for step
// over extended reals. They define every bit read and every digit written;
// the fast ways (coordinate.h) are held equal to them. Every real operation
// goes through the ext_ operations, so the same code gives the same results
// on the native 80-bit type and on the software arithmetic.
//
// Reading rounds twice: the digits accumulate as acc x 10 + digit, each
// operation rounded to 64 bits (exact while acc < 2^64); acc is multiplied or
// divided once by power_of_ten of the decimal exponent, rounded to 64 bits;
// only then is it rounded to a double, so a value can land one unit in the
// last place away from the nearest double (6598.537374 reads as
// 0x40B9C6899157ABB8, not ...B9).
//
// Writing takes the leading digits of the value from decimal_digits and keeps
// the first min(e + 4, 15) of them, the next digit alone deciding, halves up.
// For 1 <= v < 10^20 the digits are those of v itself. A value below one is
// first divided by inverse_1e20, which lies 0.465 units in its last place
// above 10^-20, and the digits are those of that rounded quotient: for the
// exact halves 0.3125 and 0.6875 the quotient rounds to 2 and 4 below
// 3125 x 10^16 and 6875 x 10^16, so its fourth digit is 4 and not 5, and they
// are written 0.312 and 0.687. For the other sixteenths below one the quotient
// rounds to the exact value, and their halves round up (0.0625 -> 0.063).
// Values from 10^20 up are divided by the stored large powers first, so their
// digits are those of the scaled copy.
#ifndef TOVREK_NUMBERS_REFERENCE_H
#define TOVREK_NUMBERS_REFERENCE_H

#include <cstddef>

#include "extended.h"
#include "tables.h"

// 10^k for 0 <= k <= 4932: the stored large powers from 10^2560 down, each
// one not above what is left of k multiplied in (rounded), then
// exact_powers[rest]. Exact for k <= 27.
extended power_of_ten(int k);

// The leading digits of v >= 0.0001, after the scaling described above.
struct digit_string {
    char digits[20]; // 1 to 19 of '0'..'9', NUL-terminated, the first not '0'
    int length;
    int exponent;    // decimal exponent of the first digit
    bool exact;      // the digits are the (scaled) value's complete expansion
};
void decimal_digits(extended v, digit_string *out);

// Keeps the first n digits, 0 <= n <= 15, the digit after them deciding alone:
// 5 or more adds one unit to the last kept digit (a carry past the first
// leaves "1" one place higher), less drops the rest. Leaves exact as
// decimal_digits set it.
void round_digits(digit_string *d, int n);

// The reading rule on text[0, length): blanks, a sign, digits with at most one
// point, an exponent part (e or E, a sign, digits in 16-bit arithmetic); the
// longest leading part that fits, the rest ignored. A magnitude above the
// largest double gives the largest double with the text's sign; never fails.
double parse_coordinate_reference(const char *text, size_t length);

// The writing rule: "0.000" below 0.0001, else the digits kept as above in
// positional notation with exactly three decimals, '-' only before a result
// that is not zero, "infinity" for a value that is not finite. Returns the
// count of characters; a NUL follows them.
int format_coordinate_reference(double value, char out[coordinate_text_size]);

#endif
