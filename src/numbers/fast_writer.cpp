// The fast writer: format_coordinate does the reference writing's work with
// 64- and 128-bit integers where every step of it is exact, and hands the rest
// to format_coordinate_reference (see coordinate.h).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "coordinate.h"
#include "reference.h"
#include "uint128.h"
#include "words.h"

// format_coordinate keeps the digits of D up to the third decimal or the 15th
// significant digit and lets the next digit of D round them. For 1 <= v < 10^20
// D is the exact decimal expansion of v, and for v < 1 that of v's scaled copy,
// so the kept digits, as a count of thousandths, are floor(x / 10) plus one
// when floor(x) ends in 5 or more, where x is v (or its scaled copy) times the
// power of ten that brings the deciding digit to the units place.

// 10^0 .. 10^19, every power of ten a 64-bit integer holds.
static const uint64_t decimal_powers[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull,
};

// The place of the deciding digit in the scaled copy of a value below one is
// 10^16 = 2^16 x 5^16, so half a unit of the last kept digit is 2^16 x 5^17.
static const uint64_t five_to_the_17 = 762939453125ull;

// x / 10 plus one when its last digit is 5 or more; x has at most 16 digits
// here, so x + 5 does not wrap.
static uint64_t round_at_units(uint64_t x) { return (x + 5) / 10; }

// The largest s <= 19 with v >= 10^s, for 1 <= v < 10^20 with binary exponent b.
static int decimal_exponent(double v, int b) {
    int s = (b * 1233) >> 12; // 1233 / 4096 lies just below log10(2)
    while (s < 19 && v >= exact_powers[s + 1])
        s++;
    return s;
}

// v = m x 2^q exactly, for a normal v.
static void split_double(double v, uint64_t *m, int *q) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    *m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    *q = static_cast<int>(bits >> 52) - 1075;
}

// The binary exponent e of a double from its bits, as an unsigned number: 0
// to 39 for 1 <= v < 10^12, far above for anything below 1.
static unsigned binary_exponent(uint64_t bits) { return (static_cast<unsigned>(bits >> 52) & 0x7FF) - 1023u; }

// The kept digits of 1 <= |v| < 10^12 in thousandths, from the bits of v. Here
// the deciding digit is always the fourth decimal, so they are v x 1000 with a
// half added, cut to a whole number: v x 1000 = m x 125 x 2^(e - 49), m x 125
// < 2^60, and v < 2^40 puts the binary point at least 10 bits into it. Cut
// one bit short of the point, the bit left over is the half.
static uint64_t round_below_10_12(uint64_t bits) {
    unsigned e = binary_exponent(bits);
    uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    return (((m * 125) >> (48 - e)) + 1) >> 1;
}

// m x 2^q / 10^k, cut to a whole number, for 10^(15 + k) <= m x 2^q < 10^(16 + k)
// and k from 1 to 4 (values of 10^16 up). 10^k is 2^k x 5^k, and such a value
// is at least 2^(52 + k) while m < 2^53, so q >= k and the 2^k divides out
// exactly: m x 2^(q - k) / 5^k, whose dividend, below 10^(16 + k) / 2^k, fits in
// 64 bits. A 128-bit division would be a call into the compiler's runtime,
// which a program that needs only the C library cannot make.
static uint64_t divide_by_power_of_ten(uint64_t m, int q, int k) {
    return (m << (q - k)) / (decimal_powers[k] >> k);
}

// The kept digits of 1 <= v < 10^20, as kept x 10^zeros thousandths.
static void round_from_one(double v, uint64_t *kept, int *zeros) {
    uint64_t m;
    int q;
    split_double(v, &m, &q);

    int e = decimal_exponent(v, q + 52);
    int n = e + 4 < 15 ? e + 4 : 15;
    int places = n - e; // the deciding digit stands at 10^-places: 4 down to -4

    uint64_t x;
    if (places >= 0) {
        uint128 scaled = static_cast<uint128>(m) * decimal_powers[places];
        x = static_cast<uint64_t>(q < 0 ? scaled >> -q : scaled << q);
    } else if (q < 0) {
        x = (m >> -q) / decimal_powers[-places];
    } else {
        x = divide_by_power_of_ten(m, q, -places);
    }
    *kept = round_at_units(x);
    *zeros = 4 - places;
}

// The kept digits of 0.0001 <= v < 1, in thousandths. The scaled copy is the
// reference extended division; it lies in [10^16, 10^20), so its binary exponent
// q (of the significand as an integer) is between -10 and 3.
static uint64_t round_below_one(double v) {
    soft_extended scaled = ext_to_bits(ext_div(ext_from_double(v), inverse_1e20()));
    int q = (scaled.sign_exponent & 0x7FFF) - 16383 - 63;
    return ((scaled.significand >> (16 - q)) + five_to_the_17) / (2 * five_to_the_17);
}

static const char digit_pairs[] = "00010203040506070809101112131415161718192021222324"
                                  "25262728293031323334353637383940414243444546474849"
                                  "50515253545556575859606162636465666768697071727374"
                                  "75767778798081828384858687888990919293949596979899";

// Writes the digits of n so that they end just before end; returns their start.
static char *put_digits_before(char *end, uint64_t n) {
    while (n >= 100) {
        end -= 2;
        std::memcpy(end, digit_pairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (n >= 10) {
        end -= 2;
        std::memcpy(end, digit_pairs + 2 * n, 2);
    } else {
        *--end = static_cast<char>('0' + n);
    }
    return end;
}


// The number of decimal digits of n, at least one. n | 1 has as many digits
// as n (every power of ten from 10 up is even), and one for zero.
static int digit_count(uint64_t n) {
    uint64_t odd = n | 1;
    int guess = ((64 - __builtin_clzll(odd)) * 1233) >> 12; // 1233 / 4096 just below log10(2)
    return guess + (odd >= decimal_powers[guess] ? 1 : 0);
}

// The digits of two numbers below 10^4, one in the low half of x and one in
// the high, as values in the bytes of a word: the first number's four in bytes
// 0-3, the second's in 4-7, the first digit of each in the lower byte. Each
// lane is split in pairs, each pair in two digits: n / 100 for n < 10^4 is
// (n x 5243) >> 19 and n / 10 for n < 100 is (n x 103) >> 10, exactly, and no
// lane's product reaches the next lane's bits that are kept. Each split,
// q | (n - q x d) << b with q = n / d, is written n x 2^b - q x (d x 2^b - 1):
// the same number, as q stays below 2^b.
static uint64_t digit_lanes(uint64_t x) {
    uint64_t hundreds = ((x * 5243) >> 19) & 0x0000007F0000007Full;
    x = (x << 16) - hundreds * ((100 << 16) - 1);
    uint64_t tens = ((x * 103) >> 10) & 0x000F000F000F000Full;
    return (x << 8) - tens * ((10 << 8) - 1);
}

// n split at d (1000 or 10000) as digit_lanes takes it: n / d low, n % d high.
static uint64_t split_lanes(uint64_t n, uint64_t d) { return (n << 32) - (n / d) * ((d << 32) - 1); }

// The point and the three decimals of each count of thousandths below 1000,
// ".000" to ".999", four bytes each.
struct fraction_texts {
    char text[1000][4];
};

static constexpr fraction_texts make_fraction_texts() {
    fraction_texts t = {};
    for (int f = 0; f < 1000; f++) {
        t.text[f][0] = '.';
        t.text[f][1] = static_cast<char>('0' + f / 100);
        t.text[f][2] = static_cast<char>('0' + f / 10 % 10);
        t.text[f][3] = static_cast<char>('0' + f % 10);
    }
    return t;
}

static constexpr fraction_texts fractions = make_fraction_texts();

// The point and the three decimals of fraction thousandths, and a NUL after
// them: the one way every writer here ends a coordinate. The end of the text.
static char *put_point_and_decimals(char *p, unsigned fraction) {
    std::memcpy(p, fractions.text[fraction], 4);
    p[4] = '\0';
    return p + 4;
}

// The text of each integer part below 10^4, "0" to "9999", in the first of
// its four bytes, and its length.
enum { short_integer_limit = 10000 };

struct integer_texts {
    char text[short_integer_limit][4];
    unsigned char length[short_integer_limit];
};

static constexpr integer_texts make_integer_texts() {
    integer_texts t = {};
    for (int n = 0; n < short_integer_limit; n++) {
        int length = n >= 1000 ? 4 : n >= 100 ? 3 : n >= 10 ? 2 : 1;
        for (int i = length - 1, rest = n; i >= 0; i--, rest /= 10)
            t.text[n][i] = static_cast<char>('0' + rest % 10);
        t.length[n] = static_cast<unsigned char>(length);
    }
    return t;
}

static constexpr integer_texts integers = make_integer_texts();

// kept < 10^7 thousandths, the most common: the integer part, up to four
// digits, and then the point and the decimals, each from its table. The
// integer's four bytes are stored whole; the decimals overwrite what lies
// past its length.
static const uint32_t short_kept_limit = 10000000;

static int write_short_thousandths(bool minus, uint32_t kept, char *out) {
    uint32_t integer = kept / 1000;
    uint32_t fraction = kept - integer * 1000;
    char *p = out;
    *p = '-';
    p += minus;
    std::memcpy(p, integers.text[integer], 4);
    p += integers.length[integer];
    return static_cast<int>(put_point_and_decimals(p, fraction) - out);
}

// 10^7 <= kept < 10^11 thousandths: the five to eight integer digits in one
// word, their leading zeros shifted out, then the point and the decimals.
static const uint64_t medium_kept_limit = 100000000000ull;

static int write_medium_thousandths(bool negative, uint64_t kept, char *out) {
    uint64_t integer = kept / 1000;
    unsigned fraction = static_cast<unsigned>(kept - integer * 1000);
    uint64_t x = digit_lanes(split_lanes(integer, 10000));
    int zero_bits = __builtin_ctzll(x | (1ull << 56)) & 0x38;

    char *p = out;
    *p = '-';
    p += negative;
    store_word_in_byte_order(p, (x + byte_ascii_zeros) >> zero_bits);
    p += 8 - (zero_bits >> 3);
    return static_cast<int>(put_point_and_decimals(p, fraction) - out);
}

// kept thousandths, below 10^15 + 1, with three decimals and no "-0.000".
static int write_thousandths(bool negative, uint64_t kept, char *out) {
    if (kept < short_kept_limit)
        return write_short_thousandths(negative && kept != 0, static_cast<uint32_t>(kept), out);
    if (kept < medium_kept_limit)
        return write_medium_thousandths(negative, kept, out);
    char *p = out;
    if (negative)
        *p++ = '-';
    uint64_t integer = kept / 1000;
    unsigned fraction = static_cast<unsigned>(kept % 1000);
    p += digit_count(integer);
    put_digits_before(p, integer);
    return static_cast<int>(put_point_and_decimals(p, fraction) - out);
}

// kept x 10^zeros thousandths, for the values from 10^12 up, which keep
// fifteen significant digits.
static int write_thousandths_and_zeros(bool negative, uint64_t kept, int zeros, char *out) {
    char digits[32];
    char *end = digits + sizeof digits;
    char *start = end - zeros;
    std::memset(start, '0', static_cast<size_t>(zeros));
    start = put_digits_before(start, kept);

    int length = 0;
    if (negative)
        out[length++] = '-';
    int integer_digits = static_cast<int>(end - start) - 3;
    std::memcpy(out + length, start, static_cast<size_t>(integer_digits));
    length += integer_digits;
    out[length++] = '.';
    std::memcpy(out + length, end - 3, 3);
    length += 3;
    out[length] = '\0';
    return length;
}

// The common values, 1 <= |value| < 2^14, are told by the exponent field
// alone; their binary exponent e is 0 to 13.
static const unsigned short_exponent_limit = 14;

// Every value but the common ones; kept out of format_coordinate so that the
// common way needs no stack frame.
__attribute__((noinline)) static int format_other_coordinate(double value, uint64_t bits, char *out) {
    double v = std::fabs(value);
    if (v < 1) {
        // The double nearest 0.0001 lies above 1/10000 rounded to 64 bits and
        // the double below it lies below, so this is the reference comparison.
        if (v < 1e-4) {
            std::memcpy(out, "0.000", 6);
            return 5;
        }
        return write_thousandths(value < 0, round_below_one(v), out);
    }
    if (!(v < exact_powers[20])) // 10^20 and up, and what is not finite
        return format_coordinate_reference(value, out);
    if (v < exact_powers[12])
        return write_thousandths(value < 0, round_below_10_12(bits), out);
    uint64_t kept;
    int zeros;
    round_from_one(v, &kept, &zeros);
    if (zeros > 0)
        return write_thousandths_and_zeros(value < 0, kept, zeros, out);
    return write_thousandths(value < 0, kept, out);
}

int format_coordinate(double value, char out[coordinate_text_size]) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    if (binary_exponent(bits) < short_exponent_limit) {
        uint64_t kept = round_below_10_12(bits);
        if (kept < short_kept_limit) // kept >= 1000: a minus sign always shows
            return write_short_thousandths(bits >> 63, static_cast<uint32_t>(kept), out);
        return write_medium_thousandths(bits >> 63, kept, out);
    }
    return format_other_coordinate(value, bits, out);
}
