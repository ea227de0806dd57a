// Coordinate text <-> double, by this system's own digit rules. Every real
// operation goes through the ext_ operations, so the same code gives the same
// digits on the native 80-bit type and on the software arithmetic.
//
// The literal algorithms below define every digit. The fast paths at the end
// of the file cover the common inputs, on which each step of the literal
// algorithm is exact, with integer arithmetic, and pass the rest to them.
#include "coordinate.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

// ---- tables ----------------------------------------------------------------

// 10^0 .. 10^20. Every power of ten up to 10^22 is a double exactly, so these
// literals widen into exact extended reals.
static const double exact_powers[21] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10,
    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20,
};

// Stand-ins for 10^k used to scale large and small values. They are fixed bit
// patterns, not all of them the nearest extended reals to 10^k; the written
// digits depend on exactly these bits, so they are never computed.
struct large_power {
    int k;
    uint16_t exponent_field; // biased by 16383
    uint64_t significand;    // explicit leading bit
};
static const large_power large_powers[8] = {
    {20, 0x4041, 0xAD78EBC5AC620000},   {40, 0x4083, 0xEB194F8E1AE525FE},
    {80, 0x4108, 0xD7E77A8F87DAF7FD},   {160, 0x4212, 0xB616A12B7FE617AC},
    {320, 0x4426, 0x81842F29F2CCE377},  {640, 0x484D, 0x830CF791E54A9D1F},
    {1280, 0x509B, 0x862C8C0EEB856EC9}, {2560, 0x6137, 0x8CA554C020A1F0A5},
};
enum { large_power_count = 8 };

// The extended real nearest 10^-20 (0.465 units in the last place above it).
// Values below one are divided by it, which makes the scaled copies of 0.3125
// and 0.6875 fall just below their halves.
static const uint16_t inverse_1e20_exponent_field = 0x3FBC;
static const uint64_t inverse_1e20_significand = 0xBCE5086492111AEB;

// The largest exponent an extended real can scale by without leaving its range.
enum { largest_power = 4932 };

static extended exact_power(int k) { return ext_from_double(exact_powers[k]); }

static extended large_power_value(int index) {
    return ext_from_bits(large_powers[index].exponent_field, large_powers[index].significand);
}

static extended inverse_1e20() {
    return ext_from_bits(inverse_1e20_exponent_field, inverse_1e20_significand);
}

static extended ext_zero() { return ext_from_int(0); }
static extended ext_one() { return ext_from_int(1); }
static bool ext_is_zero(extended a) { return ext_equal(a, ext_zero()); }
// For a value that is not below zero.
static bool ext_is_infinite(extended a) { return ext_less(ext_from_bits(0x7FFE, ~0ull), a); }

// ---- power_of_ten ------------------------------------------------------------

extended power_of_ten(int k) {
    extended p = ext_one();
    int r = k;
    for (int i = large_power_count - 1; i >= 0; i--) {
        if (large_powers[i].k <= r) {
            p = ext_mul(large_power_value(i), p);
            r -= large_powers[i].k;
        }
    }
    return ext_mul(exact_power(r), p);
}

// ---- parse_coordinate, literally ----------------------------------------------

static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static int digit_value(char c) { return c - '0'; }

// The exponent letters work in 16-bit arithmetic: the counter wraps modulo
// 65536 and the sum with k wraps as a 16-bit signed integer, the width of a
// DOS int. A fraction run longer than 16 bits can count (only a direct call can
// pass one) keeps its full count, and the exponent is then added without wrap.
static long add_exponent(long k, uint16_t x, bool minus) {
    if (k < INT16_MIN)
        return minus ? k - x : k + x;
    uint16_t sum = minus ? static_cast<uint16_t>(static_cast<uint16_t>(k) - x)
                         : static_cast<uint16_t>(static_cast<uint16_t>(k) + x);
    return static_cast<int16_t>(sum);
}

// acc x 10^k, for any k. Beyond the range of the powers a non-zero significand
// (at least 1) lies above the largest double, and a finite one below every
// subnormal. Only a significand that already overflowed stays infinite.
static extended scale(extended acc, long k) {
    if (k > largest_power)
        return ext_is_zero(acc) ? acc : ext_from_double(DBL_MAX);
    if (k < -largest_power)
        return ext_is_infinite(acc) ? acc : ext_zero();
    if (k > 0)
        return ext_mul(acc, power_of_ten(static_cast<int>(k)));
    if (k < 0)
        return ext_div(acc, power_of_ten(static_cast<int>(-k)));
    return acc;
}

static double clamp_to_double(extended acc) {
    extended largest = ext_from_double(DBL_MAX);
    if (ext_less(largest, acc))
        return DBL_MAX;
    if (ext_less(acc, ext_neg(largest)))
        return -DBL_MAX;
    return ext_to_double(acc);
}

double parse_coordinate_literal(const char *text, size_t length) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        i++;

    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        i++;
    }

    extended acc = ext_zero();
    extended ten = exact_power(1);
    long k = 0;
    bool after_point = false;
    for (; i < length; i++) {
        if (text[i] == '.' && !after_point) {
            after_point = true;
        } else if (is_digit(text[i])) {
            acc = ext_add(ext_mul(acc, ten), ext_from_int(digit_value(text[i])));
            if (after_point)
                k--;
        } else {
            break;
        }
    }

    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        bool minus = false;
        if (i < length && (text[i] == '-' || text[i] == '+')) {
            minus = text[i] == '-';
            i++;
        }
        uint16_t x = 0;
        for (; i < length && is_digit(text[i]); i++)
            x = static_cast<uint16_t>(x * 10 + digit_value(text[i]));
        k = add_exponent(k, x, minus);
    }

    acc = scale(acc, k);
    if (negative)
        acc = ext_neg(acc);
    return clamp_to_double(acc);
}

// ---- decimal_digits ------------------------------------------------------------

void decimal_digits(extended v, digit_string *out) {
    int e = 0;
    extended one = ext_one();
    if (ext_less(one, v)) {
        for (int i = large_power_count - 1; i >= 0; i--) {
            if (ext_less_equal(large_power_value(i), v)) {
                v = ext_div(v, large_power_value(i));
                e += large_powers[i].k;
            }
        }
    } else if (ext_less(v, one)) {
        v = ext_div(v, inverse_1e20());
        e = -20;
    }

    int s = 20;
    while (s > 0 && ext_less(v, exact_power(s)))
        s--;
    e += s;

    int length = 0;
    extended ten = exact_power(1);
    while (length < 19 && !ext_is_zero(v)) {
        extended unit = exact_power(s);
        int count = 0;
        while (ext_less_equal(unit, v)) {
            v = ext_sub(v, unit);
            count++;
        }
        out->digits[length++] = static_cast<char>('0' + count);
        if (s > 0)
            s--;
        else
            v = ext_mul(v, ten);
    }
    out->digits[length] = '\0';
    out->length = length;
    out->exponent = e;
    out->exact = ext_is_zero(v);
}

// ---- round_digits ----------------------------------------------------------------

// Adds one unit in the last of the first n digits; a carry out of the first
// digit leaves "1" one place higher.
static void increase_digits(digit_string *d, int n) {
    int i = n - 1;
    while (i >= 0 && d->digits[i] == '9') {
        d->digits[i] = '0';
        i--;
    }
    if (i >= 0) {
        d->digits[i]++;
        d->length = n;
    } else {
        d->digits[0] = '1';
        d->length = 1;
        d->exponent++;
    }
    d->digits[d->length] = '\0';
}

void round_digits(digit_string *d, int n) {
    if (n >= d->length)
        return;
    if (d->digits[n] >= '5') {
        increase_digits(d, n);
    } else {
        d->length = n;
        d->digits[n] = '\0';
    }
}

// ---- format_coordinate, literally -------------------------------------------------

static const char infinity_text[] = "infinity";

static int copy_text(const char *text, char *out) {
    int n = 0;
    while (text[n] != '\0') {
        out[n] = text[n];
        n++;
    }
    out[n] = '\0';
    return n;
}

// The digit of 0.D x 10^(e+1) at the place 10^place: D's digits, then zeros.
static char digit_at(const digit_string *d, int place) {
    int index = d->exponent - place;
    return index >= 0 && index < d->length ? d->digits[index] : '0';
}

int format_coordinate_literal(double value, char out[coordinate_text_size]) {
    if (!std::isfinite(value))
        return copy_text(infinity_text, out);

    extended v = ext_from_double(value);
    bool negative = ext_less(v, ext_zero());
    if (negative)
        v = ext_neg(v);

    // Below 0.0001 nothing reaches the third decimal. No double lies between
    // 1/10000 rounded to 64 bits and the exact 0.0001.
    if (ext_less(v, ext_div(ext_one(), exact_power(4))))
        return copy_text("0.000", out);

    digit_string d;
    decimal_digits(v, &d);
    int n = d.exponent + 4;
    if (n > 15)
        n = 15;
    round_digits(&d, n);

    int length = 0;
    if (negative && d.length > 0)
        out[length++] = '-';
    if (d.exponent < 0)
        out[length++] = '0';
    for (int place = d.exponent; place >= 0; place--)
        out[length++] = digit_at(&d, place);
    out[length++] = '.';
    for (int place = -1; place >= -3; place--)
        out[length++] = digit_at(&d, place);
    out[length] = '\0';
    return length;
}

// ---- fast paths --------------------------------------------------------------------
//
// Each fast path does the literal algorithm's work with 64- and 128-bit
// integers on the inputs where every extended-real step of it is exact, so the
// integer result is the literal result. What they do not cover goes to the
// literal functions above.

__extension__ typedef unsigned __int128 uint128;

// 10^0 .. 10^27, each exact: 10^k = 2^k x 5^k and 5^27 < 2^64 < 5^28. Up to
// 10^20 they widen from exact_powers; above, 10^20 x 10^(k-20) is exact too.
// The tests hold each equal to power_of_ten(k), bit for bit.
extended exact_power_of_ten(int k) {
    if (k <= 20)
        return exact_power(k);
    return ext_mul(exact_power(20), exact_power(k - 20));
}

// *** reading ***

// acc x 10 + digit stays below 2^64, and so exact in a 64-bit significand,
// while acc < accumulate_limit, and at acc = accumulate_limit for the digits
// up to UINT64_MAX % 10.
static const uint64_t accumulate_limit = UINT64_MAX / 10;
static const unsigned accumulate_last_digit = UINT64_MAX % 10;

static bool accumulates_exactly(uint64_t acc, unsigned digit) {
    return acc < accumulate_limit || (acc == accumulate_limit && digit <= accumulate_last_digit);
}

// Every 64-bit integer is an extended real exactly. On the native type one
// below 2^63 loads as a signed integer in one step; below 2^53 it is a double
// exactly too, which is the quicker way in for the software arithmetic.
static extended ext_from_uint64(uint64_t n) {
#if TOVREK_NATIVE_EXTENDED
    if (n < (1ull << 63))
        return {static_cast<long double>(static_cast<int64_t>(n))};
#endif
    if (n < (1ull << 53))
        return ext_from_double(static_cast<double>(n));
    int shift = __builtin_clzll(n);
    return ext_from_bits(static_cast<uint16_t>(16383 + 63 - shift), n << shift);
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

// acc / 10^fraction_digits by the literal rule, for acc < 2^64 and at most 27
// fraction digits: the one rounded extended division, then the double.
static double scale_exactly(uint64_t acc, size_t fraction_digits, bool negative) {
    // A whole number below 2^53 is its own double, in every rounding.
    if (fraction_digits == 0 && acc < (1ull << 53))
        return negative ? -static_cast<double>(acc) : static_cast<double>(acc);

    // Below 2^64 and divided by at least 1, acc can never pass the largest
    // double, so the clamp of the literal rule never applies.
    extended value = ext_from_uint64(acc);
    if (fraction_digits > 0)
        value = ext_div(value, exact_power_of_ten(static_cast<int>(fraction_digits)));
    if (negative)
        value = ext_neg(value);
    return ext_to_double(value);
}

// The text of a coordinate field as the layout holds it, digits with at most
// one point and nothing else, is read here in one plain loop: with at most
// 19 digits, acc stays below 10^19 < 2^64 at every step. false for any other
// text, which the general way reads.
static const size_t plain_digits_limit = 19;

static bool read_plain_field(const char *text, size_t length, double *value) {
    if (length > plain_digits_limit)
        return false;
    uint64_t acc = 0;
    size_t i = 0;
    unsigned digit = 0;
    for (; i < length && (digit = static_cast<unsigned char>(text[i]) - '0') <= 9; i++)
        acc = acc * 10 + digit;
    size_t fraction_digits = 0;
    if (i < length) {
        if (text[i] != '.')
            return false;
        size_t point = i++;
        for (; i < length && (digit = static_cast<unsigned char>(text[i]) - '0') <= 9; i++)
            acc = acc * 10 + digit;
        if (i < length)
            return false;
        fraction_digits = length - point - 1;
    }
    *value = scale_exactly(acc, fraction_digits, false);
    return true;
}

// The same plain fields, up to 16 characters, eight at a time: the field's
// bytes stand at the top of one word, or of the words low (the first eight of
// sixteen) and high (the last eight), the first character in the lowest byte.
// Each byte is turned into its digit value by x ^ '0' ('0'..'9' become 0..9,
// '.' becomes 0x1E); the bytes before the field become 0, leading zeros. The
// first point, if there is one, is taken out by moving everything before it up
// one byte. With at most 16 digits acc stays below 10^16 < 2^63.
static const uint64_t ascii_zeros = 0x3030303030303030ull; // '0' in every byte

// Pairs, then the two halves of four digits at once.
uint64_t eight_digit_value(uint64_t v) {
    v = v * 10 + (v >> 8); // each 16-bit lane's low byte: the pair's value
    const uint64_t pair_mask = 0x000000FF000000FFull;
    const uint64_t hundreds_and_millions = 100 + (1000000ull << 32);
    const uint64_t ones_and_ten_thousands = 1 + (10000ull << 32);
    return (((v & pair_mask) * hundreds_and_millions) + (((v >> 16) & pair_mask) * ones_and_ten_thousands)) >>
           32;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TOVREK_WORD_FIELDS 1

static const uint64_t byte_tops = 0x8080808080808080ull;
static const size_t word_field_limit = 16;

static uint64_t load_word(const char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The top 'count' bytes of a word, 0 <= count <= 8.
static const uint64_t top_bytes[9] = {
    0,
    0xFF00000000000000ull,
    0xFFFF000000000000ull,
    0xFFFFFF0000000000ull,
    0xFFFFFFFF00000000ull,
    0xFFFFFFFFFF000000ull,
    0xFFFFFFFFFFFF0000ull,
    0xFFFFFFFFFFFFFF00ull,
    0xFFFFFFFFFFFFFFFFull,
};

// The values of the top 'count' bytes of w, the bytes below them 0.
static uint64_t field_values(uint64_t w, size_t count) { return (w ^ ascii_zeros) & top_bytes[count]; }

// The top bit of the lowest byte of the values v that is a point, or 0.
// (x - 1) & ~x marks the zero bytes of x = v ^ 0x1E.. and may mark bytes above
// one (where the borrow went on), but never a byte below the first.
static uint64_t first_point(uint64_t v) {
    uint64_t x = v ^ 0x1E1E1E1E1E1E1E1Eull; // '.' ^ '0'
    uint64_t marks = (x - 0x0101010101010101ull) & ~x & byte_tops;
    return marks & (0 - marks);
}

// The top bit of every byte of v above 9. 0x76 + 9 is 0x7F; a byte from 0x8A
// up carries into the next but has its own top bit already, and the point's
// 0x1E carries nothing. So the marks below any wrong byte other than points
// are exact, and a text of digits and points is marked at its points alone.
static uint64_t not_digits(uint64_t v) { return (v | (v + 0x7676767676767676ull)) & byte_tops; }

// The bytes of v below the point marked by point moved up one, over it; the
// lowest byte left 0, a leading zero.
static uint64_t close_up_point(uint64_t v, uint64_t point) {
    uint64_t before = (point >> 7) - 1;
    uint64_t after = 0 - (point << 1);
    return ((v & before) << 8) | (v & after);
}

// The number of bytes above the one the point marks.
static int bytes_after(uint64_t point) { return __builtin_clzll(point) >> 3; }

// acc / 10^fraction_digits as scale_exactly gives it, for acc < 2^63. A whole
// number is rounded once to a double whichever way it goes, and the integer
// conversion is the quick one.
static double scale_field(uint64_t acc, int fraction_digits) {
    if (fraction_digits == 0)
        return static_cast<double>(static_cast<int64_t>(acc));
#if TOVREK_NATIVE_EXTENDED
    extended whole = {static_cast<long double>(static_cast<int64_t>(acc))};
    return ext_to_double(ext_div(whole, exact_power(fraction_digits)));
#else
    return scale_exactly(acc, static_cast<size_t>(fraction_digits), false);
#endif
}

// A field of 1 to 8 characters at the top of word, whatever stands below it,
// as acc / 10^fraction_digits; false when it is not digits with at most one
// point.
static inline bool read_field_word(uint64_t word, size_t length, uint64_t *acc, int *fraction_digits) {
    uint64_t v = field_values(word, length);
    uint64_t point = first_point(v);
    if (not_digits(v) != point)
        return false;
    *fraction_digits = 0;
    if (point != 0) {
        *fraction_digits = bytes_after(point);
        v = close_up_point(v, point);
    }
    *acc = eight_digit_value(v);
    return true;
}

// The same for 9 to 16 characters at the top of low and high, the point (if
// any) in high; a point in low, eight decimals or more, goes the general way.
// Without its point high keeps seven digits, below the eight of low.
static inline bool read_field_words(uint64_t low, uint64_t high, size_t length, uint64_t *acc,
                                    int *fraction_digits) {
    uint64_t low_values = field_values(low, length - 8);
    uint64_t high_values = high ^ ascii_zeros;
    uint64_t point = first_point(high_values);
    if ((not_digits(low_values) | (not_digits(high_values) ^ point)) != 0)
        return false;
    uint64_t high_part = 100000000;
    *fraction_digits = 0;
    if (point != 0) {
        *fraction_digits = bytes_after(point);
        high_values = close_up_point(high_values, point);
        high_part = 10000000;
    }
    *acc = eight_digit_value(low_values) * high_part + eight_digit_value(high_values);
    return true;
}
#else
#define TOVREK_WORD_FIELDS 0
#endif

// A field of 8 to 16 characters read by words that lie inside it: the high
// word is its last eight bytes, the low word its first eight moved up to where
// bytes text[length - 16 ..] would stand.
static bool read_plain_field_by_words(const char *text, size_t length, double *value) {
#if TOVREK_WORD_FIELDS
    uint64_t acc;
    int fraction_digits;
    if (length == 8 && read_field_word(load_word(text), length, &acc, &fraction_digits)) {
        *value = scale_field(acc, fraction_digits);
        return true;
    }
    if (length > 8 && length <= word_field_limit &&
        read_field_words(load_word(text) << (8 * (word_field_limit - length)), load_word(text + length - 8),
                         length, &acc, &fraction_digits)) {
        *value = scale_field(acc, fraction_digits);
        return true;
    }
#endif
    return read_plain_field(text, length, value);
}

double parse_coordinate_field(const char *text, size_t length) {
#if TOVREK_WORD_FIELDS
    uint64_t acc;
    int fraction_digits;
    if (length - 1 < 8) { // 1 to 8; a length of 0 wraps
        if (read_field_word(load_word(text + length - 8), length, &acc, &fraction_digits))
            return scale_field(acc, fraction_digits);
    } else if (length - 9 < 8) { // 9 to 16
        if (read_field_words(load_word(text + length - 16), load_word(text + length - 8), length, &acc,
                             &fraction_digits))
            return scale_field(acc, fraction_digits);
    }
#endif
    return parse_coordinate(text, length);
}

// While acc < 2^64 the literal acc x 10 + digit is exact, so a 64-bit integer
// holds the same acc; the scaling by 10^k and the rounding to a double are the
// literal extended-real operations. A longer digit run or exponent letters go
// the literal way.
double parse_coordinate(const char *text, size_t length) {
    double plain;
    if (read_plain_field_by_words(text, length, &plain))
        return plain;

    size_t i = 0;
    while (i < length && is_blank(text[i]))
        i++;

    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        i++;
    }

    uint64_t acc = 0;
    size_t fraction_digits = 0;
    bool after_point = false;
    for (; i < length; i++) {
        unsigned digit = static_cast<unsigned char>(text[i]) - static_cast<unsigned>('0');
        if (digit <= 9) {
            if (!accumulates_exactly(acc, digit))
                return parse_coordinate_literal(text, length);
            acc = acc * 10 + digit;
            fraction_digits += after_point;
        } else if (text[i] == '.' && !after_point) {
            after_point = true;
        } else {
            break;
        }
    }
    if (i < length && (text[i] == 'e' || text[i] == 'E'))
        return parse_coordinate_literal(text, length);
    if (fraction_digits >= exact_power_table_size)
        return parse_coordinate_literal(text, length);
    return scale_exactly(acc, fraction_digits, negative);
}

// *** writing ***
//
// format_coordinate keeps the digits of D up to the third decimal or the 15th
// significant digit and lets the next digit of D round them. For 1 <= v < 10^20
// D is the exact decimal expansion of v, and for v < 1 that of v's scaled copy,
// so the kept digits, as a count of thousandths, are floor(x / 10) plus one
// when floor(x) ends in 5 or more, where x is v (or its scaled copy) times the
// power of ten that brings the deciding digit to the units place.

static const uint64_t small_units[5] = {1, 10, 100, 1000, 10000};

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

// The kept digits of 1 <= v < 10^12 in thousandths. Here the deciding digit is
// always the fourth decimal, so they are v x 1000 with a half added, cut to a
// whole number: v x 1000 = m x 125 x 2^(q + 3), m x 125 < 2^60, and v < 2^40
// puts the binary point at least 10 bits into it. Cut one bit short of the
// point, the bit left over is the half.
static uint64_t round_below_10_12(double v) {
    uint64_t m;
    int q;
    split_double(v, &m, &q);
    int point = -(q + 3);
    return (((m * 125) >> (point - 1)) + 1) >> 1;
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
        uint128 scaled = static_cast<uint128>(m) * small_units[places];
        x = static_cast<uint64_t>(q < 0 ? scaled >> -q : scaled << q);
    } else if (q < 0) {
        x = (m >> -q) / small_units[-places];
    } else {
        x = static_cast<uint64_t>((static_cast<uint128>(m) << q) / small_units[-places]);
    }
    *kept = round_at_units(x);
    *zeros = 4 - places;
}

// The kept digits of 0.0001 <= v < 1, in thousandths. The scaled copy is the
// literal extended division; it lies in [10^16, 10^20), so its binary exponent
// q (of the significand as an integer) is between -10 and 3.
static uint64_t round_below_one(double v) {
#if TOVREK_NATIVE_EXTENDED
    extended inverse = {0xBCE5086492111AEBp-130L}; // inverse_1e20(), as a constant to load
#else
    extended inverse = inverse_1e20();
#endif
    soft_extended scaled = ext_to_bits(ext_div(ext_from_double(v), inverse));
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

static const uint64_t decimal_powers[20] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull, 10000000000000ull,
    100000000000000ull, 1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
    1000000000000000000ull, 10000000000000000000ull,
};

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

// A word of characters, the first in the low byte, in the order a store puts
// them into memory.
static uint64_t in_memory_order(uint64_t text) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return __builtin_bswap64(text);
#else
    return text;
#endif
}

// kept < 10^7 thousandths, up to four integer digits, the point and three
// decimals, put together in one word and stored at once: the integer part and
// the decimals in the two lanes. The decimals, below 1000, leave their lane's
// first digit 0, where the point goes. The leading zeros of the integer part
// (up to three) are shifted out, which also leaves the NUL after a shorter
// text; out has room for the whole word.
static const uint32_t short_kept_limit = 10000000;

static int write_short_thousandths(bool minus, uint32_t kept, char *out) {
    uint64_t x = digit_lanes(split_lanes(kept, 1000));
    int zero_bits = __builtin_ctzll(x | (1ull << 24)) & 0x38; // the units digit always stays
    uint64_t text = (x + 0x3030302E30303030ull) >> zero_bits;  // '0' in each digit, '.' in the fifth byte

    out[0] = '-';
    text = in_memory_order(text);
    std::memcpy(out + minus, &text, 8);
    int length = minus + 8 - (zero_bits >> 3);
    out[length] = '\0';
    return length;
}

// 10^7 <= kept < 10^11 thousandths: the five to eight integer digits in one
// word, their leading zeros shifted out, then the point and the decimals.
static const uint64_t medium_kept_limit = 100000000000ull;

static int write_medium_thousandths(bool negative, uint64_t kept, char *out) {
    uint64_t integer = kept / 1000;
    unsigned fraction = static_cast<unsigned>(kept - integer * 1000);
    uint64_t x = digit_lanes(split_lanes(integer, 10000));
    int zero_bits = __builtin_ctzll(x | (1ull << 56)) & 0x38;
    uint64_t text = in_memory_order((x + ascii_zeros) >> zero_bits);

    char *p = out;
    *p = '-';
    p += negative;
    std::memcpy(p, &text, 8);
    p += 8 - (zero_bits >> 3);
    p[0] = '.';
    p[1] = static_cast<char>('0' + fraction / 100);
    std::memcpy(p + 2, digit_pairs + 2 * (fraction % 100), 2);
    p[4] = '\0';
    return static_cast<int>(p + 4 - out);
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
    p[0] = '.';
    p[1] = static_cast<char>('0' + fraction / 100);
    std::memcpy(p + 2, digit_pairs + 2 * (fraction % 100), 2);
    p[4] = '\0';
    return static_cast<int>(p + 4 - out);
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

static unsigned binary_exponent(uint64_t bits) { return (static_cast<unsigned>(bits >> 52) & 0x7FF) - 1023u; }

// round_below_10_12 for them, from the bits: v x 1000 = m x 125 x 2^(e - 49).
static uint64_t round_short(uint64_t bits, unsigned e) {
    uint64_t m = (bits & ((1ull << 52) - 1)) | (1ull << 52);
    return (((m * 125) >> (48 - e)) + 1) >> 1;
}

// Every value but the common ones; kept out of format_coordinate so that the
// common way needs no stack frame.
__attribute__((noinline)) static int format_other_coordinate(double value, char *out) {
    double v = std::fabs(value);
    if (v < 1) {
        // The double nearest 0.0001 lies above 1/10000 rounded to 64 bits and
        // the double below it lies below, so this is the literal comparison.
        if (v < 1e-4) {
            std::memcpy(out, "0.000", 6);
            return 5;
        }
        return write_thousandths(value < 0, round_below_one(v), out);
    }
    if (!(v < exact_powers[20])) // 10^20 and up, and what is not finite
        return format_coordinate_literal(value, out);
    if (v < exact_powers[12])
        return write_thousandths(value < 0, round_below_10_12(v), out);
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
    unsigned e = binary_exponent(bits);
    if (e < short_exponent_limit) {
        uint64_t kept = round_short(bits, e);
        if (kept < short_kept_limit) // kept >= 1000: a minus sign always shows
            return write_short_thousandths(bits >> 63, static_cast<uint32_t>(kept), out);
        return write_medium_thousandths(bits >> 63, kept, out);
    }
    return format_other_coordinate(value, out);
}
