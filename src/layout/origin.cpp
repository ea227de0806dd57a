// The first pass: the smallest X and Y over every item record, and the vetting
// of the whole draw-item section before the library is touched.
#include <cstdint>
#include <cstring>

#include "coordinate.h"
#include "layout.h"

// The largest board the drawing program lays out; an axis without smaller
// coordinates keeps this value, so its items are shifted by exactly 10000.
static const double origin_start_value = 10000.0;

// Most coordinates lie far above the running minimum, and a field's integer
// part alone shows it. For a field of at most 19 characters reading is one
// rounded division of exact integers, and rounding keeps order, so the value
// read is never below the integer its leading digits make (a double, for up
// to 15 digits). When that integer, or a number below it, is above the
// minimum the field cannot lower it and is not read. The field is then kept
// as that number, a bound which stays above every later, smaller minimum, so
// comparing it later gives what comparing the value would. Other fields are
// read in full.
static bool lies_above_by_digits(const field_span &field, double minimum, double *bound) {
    uint64_t integer = 0;
    size_t i = 0;
    for (; i < field.length && field.text[i] >= '0' && field.text[i] <= '9'; i++) {
        if (i == 15)
            return false;
        integer = integer * 10 + static_cast<unsigned>(field.text[i] - '0');
    }
    *bound = static_cast<double>(integer);
    return *bound > minimum;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
static uint64_t load_word(const char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The high bit of each byte of w outside '0' to '9', and perhaps of bytes
// above such a byte, which a borrow reaches; the lowest one marked is exact.
static uint64_t non_digit_bytes(uint64_t w) {
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t highs = 0x8080808080808080ull;
    uint64_t below = (w - ones * '0') & ~w;
    uint64_t above = (w + ones * (0x7F - '9')) | w;
    return (below | above) & highs;
}

// The least integer of n digits, the first not 0: 10^(n-1), for n < 8.
static const double least_of_digits[8] = {0, 1, 10, 100, 1000, 10000, 100000, 1000000};

// The integer part from the eight bytes at the field's start (readable, see
// pass_line_size): its digits end at the first byte that is no digit (the
// field's end is one), and shifted up so that they end in the top byte, with
// zeros before them, they make its value. Mostly its count of digits alone
// puts it above the minimum, and the least integer of that count is the bound.
static bool lies_above(const field_span &field, double minimum, double *bound) {
    if (field.length > 19)
        return false;
    uint64_t w = load_word(field.text);
    uint64_t stops = non_digit_bytes(w);
    if (stops == 0)
        return lies_above_by_digits(field, minimum, bound);
    int digits = __builtin_ctzll(stops) / 8;
    if (digits > 0 && field.text[0] != '0' && least_of_digits[digits] > minimum) {
        *bound = least_of_digits[digits];
        return true;
    }
    uint64_t integer = 0;
    if (digits > 0) // bytes below the first stop never borrow, so its digits stand as they are
        integer = eight_digit_value((w - 0x3030303030303030ull) << (8 * (8 - digits)));
    *bound = static_cast<double>(integer);
    return *bound > minimum;
}
#else
static bool lies_above(const field_span &field, double minimum, double *bound) {
    return field.length <= 19 && lies_above_by_digits(field, minimum, bound);
}
#endif

// The coordinate a field stands for, or a bound on it that lies above
// minimum; kept for a later record that leaves the field unmatched.
static inline double coordinate_against(const field_span &field, double minimum) {
    double bound;
    if (lies_above(field, minimum, &bound))
        return bound;
    return parse_coordinate_field(field.text, field.length);
}

// Coordinates come in (X, Y) pairs: X, Y or XS, YS, XE, YE, each compared in
// turn with the minimum of its axis. The strict less-than leaves a minimum
// that a record repeats unchanged. Inlined, so that the two minimums stay in
// registers.
static inline __attribute__((always_inline)) void lower_minimums(const kept_fields *k, record_kind record,
                                                                 double &min_x, double &min_y) {
    const double *c = k->coordinates;
    int coordinates = record == record_line ? 4 : 2;
    for (int i = 0; i < coordinates; i += 2) {
        if (c[i] < min_x)
            min_x = c[i];
        if (c[i + 1] < min_y)
            min_y = c[i + 1];
    }
}

int find_origin(stream *layout, origin *result) {
    pass_line line;
    pass_kept_fields kept;
    clear_kept_fields(&kept);
    double min_x = origin_start_value;
    double min_y = origin_start_value;
    pass_record taken;
    int got;
    while ((got = next_item_record(layout, &line, &taken)) == 1) {
        // A field is kept as its coordinate, or as a bound on it that lies
        // above the minimum (see coordinate_against), which a record that
        // leaves the field unmatched compares as it would the coordinate.
        const kept_fields *k = keep_item_record<false>(taken, &kept, [&](const field_span &field, int i) {
            return coordinate_against(field, i % 2 == 0 ? min_x : min_y);
        });
        lower_minimums(k, record_kind_of(taken.kind), min_x, min_y);
    }
    if (got != 0)
        return -1;
    result->x = static_cast<float>(min_x);
    result->y = static_cast<float>(min_y);
    return 0;
}
