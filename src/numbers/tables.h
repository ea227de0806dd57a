// The stored numbers both ways of the coordinate rules scale by, and the
// size of a written coordinate. The digits read and written depend on
// exactly these bits, so they are written out here, never computed.
#ifndef TOVREK_NUMBERS_TABLES_H
#define TOVREK_NUMBERS_TABLES_H

#include <cstdint>

#include "extended.h"

// The longest coordinate text: the largest double has 313 characters, one
// more with '-', and a NUL after them.
enum { coordinate_text_size = 320 };

// 10^0 .. 10^20. Every power of ten up to 10^22 is a double exactly, so these
// literals widen into exact extended reals.
inline constexpr double exact_powers[21] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20,
};

// Stand-ins for 10^k used to scale large and small values. They are fixed bit
// patterns, not all of them the nearest extended reals to 10^k (the one for
// 10^640 lies 2.4 units in the last place above it).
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

#if TOVREK_NATIVE_EXTENDED
// Folded by the compiler, so that the fast writer loads it as a constant.
inline constexpr long double inverse_1e20_value =
    native_from_fields(inverse_1e20_exponent_field, inverse_1e20_significand);
inline extended inverse_1e20() { return {inverse_1e20_value}; }
#else
inline extended inverse_1e20() { return ext_from_bits(inverse_1e20_exponent_field, inverse_1e20_significand); }
#endif

// 10^k, 0 <= k <= 27, each exact: 10^k = 2^k x 5^k and 5^27 < 2^64 < 5^28, so
// 10^27 is the largest power of ten a 64-bit significand holds. Up to 10^20
// they widen from exact_powers; above, 10^20 x 10^(k-20) is exact too. Equal
// bit for bit to power_of_ten(k) of the reference way.
enum { exact_power_table_size = 28 };
inline extended exact_power_of_ten(int k) {
    if (k <= 20)
        return exact_power(k);
    return ext_mul(exact_power(20), exact_power(k - 20));
}

#endif
