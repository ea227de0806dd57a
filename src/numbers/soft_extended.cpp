// Software 80-bit double-extended arithmetic, bit for bit what an x87 FPU
// produces with 64-bit precision control, rounding to nearest, all exceptions
// masked. Every operation unpacks its operands into a sign, an unbounded
// exponent and an integer significand, computes the exact result (or exact
// bits plus a sticky bit) in 128-bit integers, and rounds once.
#include "extended.h"
#include "uint128.h"

#include <cstring>

namespace {

// ---- 128-bit pieces ---------------------------------------------------------
// Kept to these few helpers, so that a compiler without a 128-bit integer
// (see uint128.h) only needs them rewritten.
typedef uint128 u128;

u128 make_128(uint64_t high, uint64_t low) { return (static_cast<u128>(high) << 64) | low; }
uint64_t high_64(u128 x) { return static_cast<uint64_t>(x >> 64); }
uint64_t low_64(u128 x) { return static_cast<uint64_t>(x); }
u128 multiply_64(uint64_t a, uint64_t b) { return static_cast<u128>(a) * b; }

int leading_zeros_64(uint64_t x) { return x == 0 ? 64 : __builtin_clzll(x); }

// One 32-bit digit of a quotient in base 2^32 (Knuth's algorithm D): the
// digit of (top : next) / d, where top < d and d has its leading bit set,
// guessed from d's high half and brought down to the true digit, which is
// at most two below the guess. The remainder goes to *rest.
uint64_t quotient_digit(uint64_t top, uint64_t next, uint64_t d, uint64_t* rest) {
    const uint64_t base = 1ull << 32;
    uint64_t d_high = d >> 32, d_low = d & (base - 1);
    uint64_t digit = top / d_high;
    uint64_t left = top - digit * d_high;
    while (digit >= base || digit * d_low > ((left << 32) | next)) {
        digit--;
        left += d_high;
        if (left >= base)
            break;
    }
    *rest = ((top << 32) | next) - digit * d;
    return digit;
}

// (high:low) / d, with high < d so that the quotient fits in 64 bits. Done
// in 64-bit words, two digits of base 2^32: a 128-bit division would be a
// call into the compiler's runtime, which a program that needs only the C
// library cannot make.
uint64_t divide_128_by_64(uint64_t high, uint64_t low, uint64_t d, uint64_t* remainder) {
    int shift = leading_zeros_64(d);
    d <<= shift;
    uint64_t top = shift == 0 ? high : (high << shift) | (low >> (64 - shift));
    low <<= shift;
    uint64_t rest;
    uint64_t digit_high = quotient_digit(top, low >> 32, d, &rest);
    uint64_t digit_low = quotient_digit(rest, low & 0xFFFFFFFFull, d, &rest);
    *remainder = rest >> shift;
    return (digit_high << 32) | digit_low;
}

int leading_zeros_128(u128 x) {
    uint64_t high = high_64(x);
    return high != 0 ? leading_zeros_64(high) : 64 + leading_zeros_64(low_64(x));
}

// Shift right, folding every bit shifted out into bit 0 ("sticky"), so that
// rounding still sees whether anything below the kept bits was non-zero.
u128 shift_right_sticky(u128 x, int count) {
    if (count <= 0) return x;
    if (count >= 128) return x != 0 ? 1 : 0;
    u128 lost = x & ((static_cast<u128>(1) << count) - 1);
    return (x >> count) | (lost != 0 ? 1 : 0);
}

uint64_t shift_right_sticky_64(uint64_t x, int count) {
    if (count <= 0) return x;
    if (count >= 64) return x != 0 ? 1 : 0;
    uint64_t lost = x & ((static_cast<uint64_t>(1) << count) - 1);
    return (x >> count) | (lost != 0 ? 1 : 0);
}

// ---- the format ---------------------------------------------------------------
const int exponent_bias = 16383;
const int exponent_max = 0x7FFF;
const uint64_t leading_bit = 0x8000000000000000ULL;
const uint64_t quiet_bit = 0x4000000000000000ULL;
const uint16_t sign_bit = 0x8000;

enum operand_class { class_zero, class_finite, class_infinity, class_nan, class_unsupported };

// An operand taken apart. For finite values: value = significand *
// 2^(exponent - bias - 63), significand normalised to have its leading bit set
// (so exponent may go below 1 for denormals).
struct unpacked {
    operand_class kind;
    bool negative;
    int exponent;
    uint64_t significand;
};

soft_extended pack(bool negative, int exponent_field, uint64_t significand) {
    soft_extended r;
    r.significand = significand;
    r.sign_exponent = static_cast<uint16_t>((negative ? sign_bit : 0) | exponent_field);
    return r;
}

soft_extended make_zero(bool negative) { return pack(negative, 0, 0); }
soft_extended make_infinity(bool negative) { return pack(negative, exponent_max, leading_bit); }

// The x87 "real indefinite": what every invalid operation returns.
soft_extended default_nan() { return pack(true, exponent_max, leading_bit | quiet_bit); }

// Since the 80387, encodings with the explicit bit clear and a non-zero
// exponent field (unnormals, pseudo-infinities, pseudo-NaNs, pseudo-zeros) are
// invalid operands. Exponent field 0 with the bit set (a pseudo-denormal) is
// still accepted, read with the exponent of a denormal.
unpacked unpack(soft_extended a) {
    unpacked u;
    u.negative = (a.sign_exponent & sign_bit) != 0;
    int field = a.sign_exponent & exponent_max;
    u.significand = a.significand;
    u.exponent = field;
    if (field == exponent_max) {
        if ((a.significand & leading_bit) == 0)
            u.kind = class_unsupported;
        else if ((a.significand & ~leading_bit) == 0)
            u.kind = class_infinity;
        else
            u.kind = class_nan;
        return u;
    }
    if (field != 0 && (a.significand & leading_bit) == 0) {
        u.kind = class_unsupported;
        return u;
    }
    if (a.significand == 0) {
        u.kind = class_zero;
        return u;
    }
    u.kind = class_finite;
    if (field == 0) {
        int shift = leading_zeros_64(a.significand);
        u.significand = a.significand << shift;
        u.exponent = 1 - shift;
    }
    return u;
}

bool is_signaling_or_quiet_nan(const unpacked& u) { return u.kind == class_nan; }

soft_extended quieted(soft_extended a) {
    a.significand |= quiet_bit;
    return a;
}

// NaN operands: the x87 returns the NaN with the larger significand (a quiet
// one always beats a signaling one, its bit 62 being set), the positive one
// when both are equal, quieted.
soft_extended propagate_nan(soft_extended a, const unpacked& ua, soft_extended b,
                            const unpacked& ub) {
    if (!is_signaling_or_quiet_nan(ub)) return quieted(a);
    if (!is_signaling_or_quiet_nan(ua)) return quieted(b);
    if (a.significand != b.significand) return quieted(a.significand > b.significand ? a : b);
    return quieted(ua.negative ? b : a);
}

// Round an exact result to the format. value = m * 2^(exponent - bias - 127),
// where bit 0 of m may be a sticky bit; m must not be zero. Results below the
// normal range are rounded once, at the position of the denormal grid.
soft_extended round_pack(bool negative, int exponent, u128 m) {
    int shift = leading_zeros_128(m);
    m <<= shift;
    exponent -= shift;
    int field = exponent;
    if (exponent < 1) {
        m = shift_right_sticky(m, 1 - exponent);
        field = 0;
    }
    uint64_t significand = high_64(m);
    uint64_t rest = low_64(m);
    const uint64_t half = leading_bit;
    if (rest > half || (rest == half && (significand & 1) != 0)) {
        significand++;
        if (significand == 0) {  // carried out of the top bit
            significand = leading_bit;
            field++;
        } else if (field == 0 && (significand & leading_bit) != 0) {
            field = 1;  // a denormal rounded up to the smallest normal
        }
    }
    if (field >= exponent_max) return make_infinity(negative);
    if (significand == 0) return make_zero(negative);
    return pack(negative, field, significand);
}

soft_extended repack(const unpacked& u) {
    return round_pack(u.negative, u.exponent, make_128(u.significand, 0));
}

// |a| < |b| for finite, normalised operands.
bool magnitude_less(const unpacked& a, const unpacked& b) {
    if (a.exponent != b.exponent) return a.exponent < b.exponent;
    return a.significand < b.significand;
}

soft_extended add_finite(unpacked a, unpacked b) {
    if (magnitude_less(a, b)) {
        unpacked t = a;
        a = b;
        b = t;
    }
    // 63 bits of room below each significand, and the sum cannot overflow.
    u128 ma = make_128(a.significand, 0) >> 1;
    u128 mb = shift_right_sticky(make_128(b.significand, 0) >> 1, a.exponent - b.exponent);
    u128 m = a.negative == b.negative ? ma + mb : ma - mb;
    if (m == 0) return make_zero(false);  // x - x is +0 when rounding to nearest
    return round_pack(a.negative, a.exponent + 1, m);
}

soft_extended add_signed(soft_extended a, soft_extended b, bool negate_b) {
    unpacked ua = unpack(a);
    unpacked ub = unpack(b);
    if (ua.kind == class_unsupported || ub.kind == class_unsupported) return default_nan();
    if (ua.kind == class_nan || ub.kind == class_nan) return propagate_nan(a, ua, b, ub);
    if (negate_b) ub.negative = !ub.negative;
    if (ua.kind == class_infinity) {
        if (ub.kind == class_infinity && ua.negative != ub.negative) return default_nan();
        return make_infinity(ua.negative);
    }
    if (ub.kind == class_infinity) return make_infinity(ub.negative);
    if (ua.kind == class_zero && ub.kind == class_zero)
        return make_zero(ua.negative && ub.negative);
    if (ua.kind == class_zero) return repack(ub);
    if (ub.kind == class_zero) return repack(ua);
    return add_finite(ua, ub);
}

}  // namespace

soft_extended soft_add(soft_extended a, soft_extended b) { return add_signed(a, b, false); }

soft_extended soft_sub(soft_extended a, soft_extended b) { return add_signed(a, b, true); }

soft_extended soft_mul(soft_extended a, soft_extended b) {
    unpacked ua = unpack(a);
    unpacked ub = unpack(b);
    if (ua.kind == class_unsupported || ub.kind == class_unsupported) return default_nan();
    if (ua.kind == class_nan || ub.kind == class_nan) return propagate_nan(a, ua, b, ub);
    bool negative = ua.negative != ub.negative;
    if (ua.kind == class_infinity || ub.kind == class_infinity) {
        if (ua.kind == class_zero || ub.kind == class_zero) return default_nan();
        return make_infinity(negative);
    }
    if (ua.kind == class_zero || ub.kind == class_zero) return make_zero(negative);
    u128 m = multiply_64(ua.significand, ub.significand);
    return round_pack(negative, ua.exponent + ub.exponent - exponent_bias + 1, m);
}

soft_extended soft_div(soft_extended a, soft_extended b) {
    unpacked ua = unpack(a);
    unpacked ub = unpack(b);
    if (ua.kind == class_unsupported || ub.kind == class_unsupported) return default_nan();
    if (ua.kind == class_nan || ub.kind == class_nan) return propagate_nan(a, ua, b, ub);
    bool negative = ua.negative != ub.negative;
    if (ua.kind == class_infinity) {
        if (ub.kind == class_infinity) return default_nan();
        return make_infinity(negative);
    }
    if (ub.kind == class_infinity) return make_zero(negative);
    if (ua.kind == class_zero) {
        if (ub.kind == class_zero) return default_nan();
        return make_zero(negative);
    }
    if (ub.kind == class_zero) return make_infinity(negative);
    // Two 64-bit quotient digits of significand_a * 2^127 / significand_b,
    // the remainder kept as a sticky bit.
    uint64_t remainder;
    uint64_t high = divide_128_by_64(ua.significand >> 1, ua.significand << 63, ub.significand,
                                     &remainder);
    uint64_t low = divide_128_by_64(remainder, 0, ub.significand, &remainder);
    u128 m = make_128(high, low) | (remainder != 0 ? 1 : 0);
    return round_pack(negative, ua.exponent - ub.exponent + exponent_bias, m);
}

soft_extended soft_neg(soft_extended a) {
    a.sign_exponent ^= sign_bit;
    return a;
}

int soft_compare(soft_extended a, soft_extended b) {
    unpacked ua = unpack(a);
    unpacked ub = unpack(b);
    if (ua.kind == class_unsupported || ub.kind == class_unsupported) return 2;
    if (ua.kind == class_nan || ub.kind == class_nan) return 2;
    if (ua.kind == class_zero && ub.kind == class_zero) return 0;
    if (ua.kind == class_zero) return ub.negative ? 1 : -1;
    if (ub.kind == class_zero) return ua.negative ? -1 : 1;
    if (ua.negative != ub.negative) return ua.negative ? -1 : 1;
    int order = 0;  // of the magnitudes
    if (ua.kind == class_infinity || ub.kind == class_infinity) {
        if (ua.kind == ub.kind) return 0;
        order = ua.kind == class_infinity ? 1 : -1;
    } else if (magnitude_less(ua, ub)) {
        order = -1;
    } else if (magnitude_less(ub, ua)) {
        order = 1;
    }
    return ua.negative ? -order : order;
}

soft_extended soft_from_int(int value) {
    if (value == 0) return make_zero(false);
    bool negative = value < 0;
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value))
                                  : static_cast<uint64_t>(value);
    int shift = leading_zeros_64(magnitude);
    return pack(negative, exponent_bias + 63 - shift, magnitude << shift);
}

namespace {

const int double_bias = 1023;
const int double_exponent_max = 0x7FF;
const uint64_t double_fraction_mask = 0x000FFFFFFFFFFFFFULL;
const uint64_t double_sign = 0x8000000000000000ULL;
const uint64_t double_quiet_bit = 0x0008000000000000ULL;

double double_from_bits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

uint64_t bits_from_double(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

}  // namespace

soft_extended soft_from_double(double value) {
    uint64_t bits = bits_from_double(value);
    bool negative = (bits & double_sign) != 0;
    int field = static_cast<int>((bits >> 52) & double_exponent_max);
    uint64_t fraction = bits & double_fraction_mask;
    if (field == double_exponent_max) {
        if (fraction == 0) return make_infinity(negative);
        // Loading a signaling NaN quiets it.
        return pack(negative, exponent_max, leading_bit | quiet_bit | (fraction << 11));
    }
    if (field == 0) {
        if (fraction == 0) return make_zero(negative);
        int shift = leading_zeros_64(fraction);  // at least 12
        return pack(negative, exponent_bias - double_bias + 1 - (shift - 11), fraction << shift);
    }
    return pack(negative, field - double_bias + exponent_bias, leading_bit | (fraction << 11));
}

double soft_to_double(soft_extended value) {
    unpacked u = unpack(value);
    uint64_t sign = u.negative ? double_sign : 0;
    const uint64_t double_infinity = static_cast<uint64_t>(double_exponent_max) << 52;
    switch (u.kind) {
    case class_unsupported:
        return double_from_bits(double_sign | double_infinity | double_quiet_bit);
    case class_nan:
        return double_from_bits(sign | double_infinity | double_quiet_bit |
                                ((u.significand >> 11) & double_fraction_mask));
    case class_infinity:
        return double_from_bits(sign | double_infinity);
    case class_zero:
        return double_from_bits(sign);
    case class_finite:
        break;
    }
    int field = u.exponent - exponent_bias + double_bias;
    if (field >= double_exponent_max) return double_from_bits(sign | double_infinity);
    uint64_t significand = u.significand;
    int drop = 11;  // 64 - 53 bits
    if (field < 1) {
        drop += 1 - field;
        field = 0;
    }
    uint64_t kept;
    uint64_t rest;
    if (drop >= 64) {
        kept = 0;
        rest = shift_right_sticky_64(significand, drop - 64);  // the half bit now at bit 63
    } else {
        kept = significand >> drop;
        rest = significand << (64 - drop);
    }
    const uint64_t half = leading_bit;
    if (rest > half || (rest == half && (kept & 1) != 0)) kept++;
    // Adding the significand (with its leading bit) to the exponent field lets
    // a carry out of 53 bits, or a subnormal rounding up to the smallest
    // normal, raise the exponent by itself.
    uint64_t bits;
    if (field == 0) {
        bits = kept;
    } else {
        bits = (static_cast<uint64_t>(field - 1) << 52) + kept;
    }
    if (bits >= double_infinity) bits = double_infinity;
    return double_from_bits(sign | bits);
}
