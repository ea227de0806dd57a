// Digits eight at a time: the bytes of a field loaded as one word and turned
// into digit values, which the fast reader and the first pass's bound add up
// without a loop. Internal to the number code.
#ifndef TOVREK_NUMBERS_DIGIT_WORDS_H
#define TOVREK_NUMBERS_DIGIT_WORDS_H

#include <cstdint>

#include "words.h"

// Each byte's digit value: x ^ '0' makes '0'..'9' 0..9, '.' 0x1E, '/' 0x1F,
// and every other byte a value above 9.
inline uint64_t word_digit_values(uint64_t w) { return w ^ byte_ascii_zeros; }

// The marks of the digit values v above 9. A digit or the point's 0x1E
// carries nothing, so a text of digits and points is marked at its points
// alone; the lowest mark is always exact.
inline uint64_t word_non_digits(uint64_t v) { return bytes_above(v, 9); }

// The value of eight digit values, the first in the lowest byte: pairs, then
// the two halves of four digits at once.
inline uint64_t eight_digit_value(uint64_t v) {
    v = v * 10 + (v >> 8); // each 16-bit lane's low byte: the pair's value
    const uint64_t pair_mask = 0x000000FF000000FFull;
    const uint64_t hundreds_and_millions = 100 + (1000000ull << 32);
    const uint64_t ones_and_ten_thousands = 1 + (10000ull << 32);
    return (((v & pair_mask) * hundreds_and_millions) + (((v >> 16) & pair_mask) * ones_and_ten_thousands)) >>
           32;
}

#endif
