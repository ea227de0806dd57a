// The fast reader: parse_coordinate and parse_coordinate_field do the
// reference reading's work with 64-bit integers where every step of it is
// exact, and hand the rest to parse_coordinate_reference (see coordinate.h).
#include <cstdint>
#include <cstring>

#include "coordinate.h"
#include "digit_words.h"
#include "reference.h"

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

// acc / 10^fraction_digits by the reference rule, for acc < 2^64 and at most 27
// fraction digits: the one rounded extended division, then the double.
static double scale_exactly(uint64_t acc, size_t fraction_digits, bool negative) {
    // A whole number below 2^53 is its own double, in every rounding.
    if (fraction_digits == 0 && acc < (1ull << 53))
        return negative ? -static_cast<double>(acc) : static_cast<double>(acc);

    // Below 2^64 and divided by at least 1, acc can never pass the largest
    // double, so the clamp of the reference rule never applies.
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
// text, which the rest of parse_coordinate reads.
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

// The same plain fields, up to 16 characters of an item record, which holds
// only '.' to '9', eight at a time: the field's digit values stand at the top
// of one word, or of the words low (the first eight of sixteen) and high (the
// last eight), the first character in the lowest byte. Each byte is turned
// into its digit value by x ^ '0' ('0'..'9' become 0..9, '.' and '/' become
// 0x1E and 0x1F), and a word that holds fewer than eight bytes of the field
// is shifted up until the field ends in its top byte: the zeros shifted in
// below are leading zeros. The point, if there is one, is taken out by moving
// everything before it up one byte. With at most 16 digits acc stays below
// 10^16 < 2^63.

#if TOVREK_WORDS_IN_BYTE_ORDER

// The digit values of the field's first bytes among the eight at text, at the
// top of a word with zeros below them: all of a field of 1 to 8 characters,
// the first length - 8 of one of 9 to 16 (the word that ends it holds the
// rest). Either way they move up by 8 x (8 - length % 8) bits, or none for a
// multiple of eight: 8 x -length modulo 64.
static uint64_t values_at_top(const char *text, size_t length) {
    return word_digit_values(load_word(text)) << ((0 - 8 * length) & 63);
}

// A field's characters lie in '.' to '9', so after x ^ '0' a digit keeps bit
// 4 of its byte clear while '.' (0x1E) and '/' (0x1F) set it, and '/' alone
// sets bit 0 as well. The marks are the bit 4 of each of those bytes.
static const uint64_t byte_fours = byte_ones * 0x10;

static uint64_t non_digit_marks(uint64_t v) { return v & byte_fours; }

// The mark of the one point among the values v, 0 for none; all ones (not
// one mark) when they hold a '/' or more than one point.
static uint64_t single_point(uint64_t v) {
    uint64_t marks = non_digit_marks(v);
    uint64_t slashes = v & (marks >> 4);
    return ((marks & (marks - 1)) | slashes) != 0 ? ~0ull : marks;
}

// The bytes of v below the point marked by point moved up one, over it; the
// lowest byte left 0, a leading zero.
static uint64_t close_up_point(uint64_t v, uint64_t point) {
    uint64_t before = (point >> 4) - 1;
    uint64_t after = 0 - (point << 4);
    return ((v & before) << 8) | (v & after);
}

// A field ends in the top byte of its word, so a point marked in byte j, at
// bit 8 x j + 4, has 7 - j decimals after it: the power of ten they divide by
// for each bit a mark can stand at.
struct point_scale_table {
    double by_mark_bit[64];
};

static constexpr point_scale_table make_point_scales() {
    point_scale_table t = {};
    double scale = 1;
    for (int j = 7; j >= 0; j--, scale *= 10)
        t.by_mark_bit[8 * j + 4] = scale;
    return t;
}

static constexpr point_scale_table point_scales = make_point_scales();

#if !TOVREK_NATIVE_EXTENDED
static int decimals_after(uint64_t point) { return 7 - (__builtin_ctzll(point) >> 3); }
#endif

// acc / 10^decimals for the decimals after the point marked by point, by the
// reference rule, for acc < 2^63. With none after the point it divides by 1,
// which changes nothing.
static double decimal_value(uint64_t acc, uint64_t point) {
#if TOVREK_NATIVE_EXTENDED
    extended whole = {static_cast<long double>(static_cast<int64_t>(acc))};
    return ext_to_double(ext_div(whole, ext_from_double(point_scales.by_mark_bit[__builtin_ctzll(point)])));
#else
    return scale_exactly(acc, static_cast<size_t>(decimals_after(point)), false);
#endif
}

// A whole number below 2^63 is rounded once to a double whichever way it
// goes, and the integer conversion is the quick one.
static double whole_value(uint64_t acc) { return static_cast<double>(static_cast<int64_t>(acc)); }

// A field of 1 to 8 characters whose values v hold at their top, zeros below;
// false when it is not digits with at most one point.
static inline bool read_field_word(uint64_t v, double *value) {
    uint64_t point = single_point(v);
    if (point == ~0ull)
        return false;
    if (point == 0)
        *value = whole_value(eight_digit_value(v));
    else
        *value = decimal_value(eight_digit_value(close_up_point(v, point)), point);
    return true;
}

// The same for 9 to 16 characters, whose values low and high hold at their
// top, the point (if any) in high; a point in low, eight decimals or more,
// goes to parse_coordinate. Without its point high keeps seven digits, below the
// eight of low.
static inline bool read_field_words(uint64_t low_values, uint64_t high_values, double *value) {
    uint64_t point = single_point(high_values);
    if (non_digit_marks(low_values) != 0 || point == ~0ull)
        return false;
    if (point == 0)
        *value = whole_value(eight_digit_value(low_values) * 100000000 + eight_digit_value(high_values));
    else
        *value = decimal_value(
            eight_digit_value(low_values) * 10000000 + eight_digit_value(close_up_point(high_values, point)), point);
    return true;
}
#endif

double parse_coordinate_field(padded_text field) {
#if TOVREK_WORDS_IN_BYTE_ORDER
    const char *text = field.text;
    size_t length = field.length;
    double value;
    if (length - 1 < 8) { // 1 to 8; a length of 0 wraps
        if (read_field_word(values_at_top(text, length), &value))
            return value;
    } else if (length - 9 < 8) { // 9 to 16: the first length - 8 and the last eight
        if (read_field_words(values_at_top(text, length), word_digit_values(load_word(text + length - 8)), &value))
            return value;
    }
#endif
    return parse_coordinate(field.text, field.length);
}

// While acc < 2^64 the reference acc x 10 + digit is exact, so a 64-bit
// integer holds the same acc; the scaling by 10^k and the rounding to a double
// are the reference extended-real operations. A longer digit run or exponent
// letters go the reference way. Never inlined into parse_coordinate_field, so
// that the common field needs no registers saved.
__attribute__((noinline)) double parse_coordinate(const char *text, size_t length) {
    double plain;
    if (read_plain_field(text, length, &plain))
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
                return parse_coordinate_reference(text, length);
            acc = acc * 10 + digit;
            fraction_digits += after_point;
        } else if (text[i] == '.' && !after_point) {
            after_point = true;
        } else {
            break;
        }
    }
    if (i < length && (text[i] == 'e' || text[i] == 'E'))
        return parse_coordinate_reference(text, length);
    if (fraction_digits >= exact_power_table_size)
        return parse_coordinate_reference(text, length);
    return scale_exactly(acc, fraction_digits, negative);
}
