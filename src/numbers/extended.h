// The 80-bit double-extended real (sign, 15-bit exponent with bias 16383,
// 64-bit significand with an explicit leading bit) in which all coordinate
// arithmetic is done. Every + - * / rounds to 64 significand bits, to nearest,
// ties to even; comparisons are exact.
//
// Where long double is exactly that format (x86 with GCC or Clang) it is used
// directly; elsewhere, or with TOVREK_SOFT_EXTENDED, the software arithmetic
// below does the same work bit for bit. The software arithmetic is always
// built, so that it can be checked against the native type.
#ifndef TOVREK_NUMBERS_EXTENDED_H
#define TOVREK_NUMBERS_EXTENDED_H

#include <cstdint>

// ---- software arithmetic -------------------------------------------------
struct soft_extended {
    uint64_t significand;   // explicit leading bit, as in the x87 format
    uint16_t sign_exponent; // sign in bit 15, biased exponent in bits 0-14
};

soft_extended soft_from_double(double value);
soft_extended soft_from_int(int value);
double soft_to_double(soft_extended value);
soft_extended soft_add(soft_extended a, soft_extended b);
soft_extended soft_sub(soft_extended a, soft_extended b);
soft_extended soft_mul(soft_extended a, soft_extended b);
soft_extended soft_div(soft_extended a, soft_extended b);
soft_extended soft_neg(soft_extended a);
// -1 a < b, 0 equal, 1 a > b, 2 unordered (a NaN). +0 and -0 are equal.
int soft_compare(soft_extended a, soft_extended b);

// ---- the type the number code uses ---------------------------------------
#if !defined(TOVREK_SOFT_EXTENDED) && (defined(__x86_64__) || defined(__i386__)) && \
    defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
#define TOVREK_NATIVE_EXTENDED 1
#else
#define TOVREK_NATIVE_EXTENDED 0
#endif

#if TOVREK_NATIVE_EXTENDED
#include <cstring>
#include <limits>
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must carry a 64-bit significand");

struct extended {
    long double v;
};

inline extended ext_from_bits(uint16_t sign_exponent, uint64_t significand) {
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &sign_exponent, 2);
    extended r;
    std::memcpy(&r.v, bytes, sizeof r.v);
    return r;
}
inline soft_extended ext_to_bits(extended a) {
    soft_extended r;
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &a.v, sizeof a.v);
    std::memcpy(&r.significand, bytes, 8);
    std::memcpy(&r.sign_exponent, bytes + 8, 2);
    return r;
}
// A positive normal value from its fields, significand x 2^(exponent_field -
// 16383 - 63), as a constant: each step halves or doubles, which is exact.
constexpr long double native_from_fields(uint16_t exponent_field, uint64_t significand) {
    long double v = static_cast<long double>(significand);
    for (int e = exponent_field - 16383 - 63; e > 0; e--)
        v *= 2;
    for (int e = exponent_field - 16383 - 63; e < 0; e++)
        v /= 2;
    return v;
}
inline extended ext_from_double(double d) { return {static_cast<long double>(d)}; }
inline extended ext_from_int(int i) { return {static_cast<long double>(i)}; }
inline double ext_to_double(extended a) { return static_cast<double>(a.v); }
inline extended ext_add(extended a, extended b) { return {a.v + b.v}; }
inline extended ext_sub(extended a, extended b) { return {a.v - b.v}; }
inline extended ext_mul(extended a, extended b) { return {a.v * b.v}; }
inline extended ext_div(extended a, extended b) { return {a.v / b.v}; }
inline extended ext_neg(extended a) { return {-a.v}; }
inline bool ext_less(extended a, extended b) { return a.v < b.v; }
inline bool ext_less_equal(extended a, extended b) { return a.v <= b.v; }
inline bool ext_equal(extended a, extended b) { return a.v == b.v; }

#else

struct extended {
    soft_extended v;
};

inline extended ext_from_bits(uint16_t sign_exponent, uint64_t significand) {
    return {{significand, sign_exponent}};
}
inline soft_extended ext_to_bits(extended a) { return a.v; }
inline extended ext_from_double(double d) { return {soft_from_double(d)}; }
inline extended ext_from_int(int i) { return {soft_from_int(i)}; }
inline double ext_to_double(extended a) { return soft_to_double(a.v); }
inline extended ext_add(extended a, extended b) { return {soft_add(a.v, b.v)}; }
inline extended ext_sub(extended a, extended b) { return {soft_sub(a.v, b.v)}; }
inline extended ext_mul(extended a, extended b) { return {soft_mul(a.v, b.v)}; }
inline extended ext_div(extended a, extended b) { return {soft_div(a.v, b.v)}; }
inline extended ext_neg(extended a) { return {soft_neg(a.v)}; }
inline bool ext_less(extended a, extended b) { return soft_compare(a.v, b.v) == -1; }
inline bool ext_less_equal(extended a, extended b) {
    int c = soft_compare(a.v, b.v);
    return c == -1 || c == 0;
}
inline bool ext_equal(extended a, extended b) { return soft_compare(a.v, b.v) == 0; }

#endif

#endif
