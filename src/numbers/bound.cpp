// The first pass's bound on a field, the whole way (see bound.h).
#include "bound.h"

#include <cstdint>

// Up to 15 leading digits, the integer they make is below 2^53, a double
// exactly.
static const size_t bound_digit_limit = 15;

static bool integer_part_lies_above(const char *text, size_t length, double minimum, double *bound) {
    uint64_t integer = 0;
    unsigned digit;
    for (size_t i = 0; i < length && (digit = static_cast<unsigned char>(text[i]) - '0') <= 9; i++) {
        if (i == bound_digit_limit)
            return false;
        integer = integer * 10 + digit;
    }
    *bound = static_cast<double>(integer);
    return *bound > minimum;
}

#if TOVREK_WORDS_IN_BYTE_ORDER
// The integer part from the eight bytes at the field's start: its digits end
// at the first byte that is no digit, or at the field's end, and moved up so
// that they end in the top byte, with zeros before them, they make its value.
bool coordinate_integer_lies_above(padded_text field, double minimum, double *bound) {
    if (field.length > coordinate_bound_field_limit)
        return false;
    uint64_t values = word_digit_values(load_word(field.text));
    uint64_t stops = word_non_digits(values);
    if (stops == 0)
        return integer_part_lies_above(field.text, field.length, minimum, bound);
    size_t digits = static_cast<size_t>(first_marked(stops));
    if (digits > field.length)
        digits = field.length;
    uint64_t integer = 0;
    if (digits > 0)
        integer = eight_digit_value(values << (8 * (8 - digits)));
    *bound = static_cast<double>(integer);
    return *bound > minimum;
}
#else
bool coordinate_integer_lies_above(padded_text field, double minimum, double *bound) {
    return field.length <= coordinate_bound_field_limit &&
           integer_part_lies_above(field.text, field.length, minimum, bound);
}
#endif
