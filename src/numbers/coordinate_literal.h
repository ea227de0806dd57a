// The literal coordinate algorithms, step for step over extended reals, and
// the tables they scale by. They define every bit read and every digit
// written; the fast reader and the fast writer (coordinate.h) are held equal
// to them. Every real operation goes through the ext_ operations, so the same
// code gives the same results on the native 80-bit type and on the software
// arithmetic.
//
// Reading rounds twice: the digits accumulate as acc x 10 + digit, each
// operation rounded to 64 bits (exact while acc < 2^64); acc is multiplied or
// divided once by power_of_ten of the decimal exponent, rounded to 64 bits;
// only then is it rounded to a double, so a value can land one unit in the
// last place away from the nearest double (6598.537374 reads as 0x40B9C6899157ABB8,
// not ...B9).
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
#ifndef TOVREK_NUMBERS_COORDINATE_LITERAL_H
#define TOVREK_NUMBERS_COORDINATE_LITERAL_H

#include <cstddef>
#include <cstdint>

#include "coordinate.h"
#include "extended.h"

// ---- tables ------------------------------------------------------------------

// 10^0 .. 10^20. Every power of ten up to 10^22 is a double exactly, so these
// literals widen into exact extended reals.
inline constexpr double exact_powers[21] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20,
};

// Stand-ins for 10^k used to scale large and small values. They are fixed bit
// patterns, not all of them the nearest extended reals to 10^k (the one for
// 10^640 lies 2.4 units in the last place above it); the digits read and
// written depend on exactly these bits, so they are never computed.
struct large_power {
    int k;
    uint16_t exponent_field; // biased by 16383
    uint64_t significand;    // explicit leading bit
};
enum { large_power_count = 8 };
inline constexpr large_power large_powers[large_power_count] = {
    {20, 0x4041, 0xAD78EBC5AC620000},   {40, 0x4083, 0xEB194F8E1AE525FE},
    {80, 0x4108, 0xD7E77A8F87DAF7FD},   {160, 0x4212, 0xB616A12B7FE617AC},
    {320, 0x4426, 0x81842F29F2CCE377},  {640, 0x484D, 0x830CF791E54A9D1F},
    {1280, 0x509B, 0x862C8C0EEB856EC9}, {2560, 0x6137, 0x8CA554C020A1F0A5},
};

// The extended real nearest 10^-20 (0.465 units in the last place above it).
// Values below one are divided by it, which makes the scaled copies of 0.3125
// and 0.6875 fall just below their halves.
inline constexpr uint16_t inverse_1e20_exponent_field = 0x3FBC;
inline constexpr uint64_t inverse_1e20_significand = 0xBCE5086492111AEB;

// The largest exponent an extended real can scale by without leaving its range.
enum { largest_power = 4932 };

inline extended exact_power(int k) { return ext_from_double(exact_powers[k]); } // 0 <= k <= 20

inline extended large_power_value(int index) {
    return ext_from_bits(large_powers[index].exponent_field, large_powers[index].significand);
}

inline extended inverse_1e20() { return ext_from_bits(inverse_1e20_exponent_field, inverse_1e20_significand); }

// 10^k, 0 <= k <= 27, each exact: 10^k = 2^k x 5^k and 5^27 < 2^64 < 5^28, so
// 10^27 is the largest power of ten a 64-bit significand holds. Up to 10^20
// they widen from exact_powers; above, 10^20 x 10^(k-20) is exact too. Equal
// bit for bit to power_of_ten(k); the fast reader scales by them.
enum { exact_power_table_size = 28 };
inline extended exact_power_of_ten(int k) {
    if (k <= 20)
        return exact_power(k);
    return ext_mul(exact_power(20), exact_power(k - 20));
}

// ---- the algorithms ------------------------------------------------------------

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
double parse_coordinate_literal(const char *text, size_t length);

// The writing rule: "0.000" below 0.0001, else the digits kept as above in
// positional notation with exactly three decimals, '-' only before a result
// that is not zero, "infinity" for a value that is not finite. Returns the
// count of characters; a NUL follows them.
int format_coordinate_literal(double value, char out[coordinate_text_size]);

#endif
