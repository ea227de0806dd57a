// Digits eight at a time: a word of text bytes, the first in the lowest byte
// (little-endian machines only, TOVREK_WORD_FIELDS), turned into digit values
// and tested for bytes that are no digit. Shared by the fast reader and the
// first pass's bound (coordinate.h).
#ifndef TOVREK_NUMBERS_DIGIT_WORDS_H
#define TOVREK_NUMBERS_DIGIT_WORDS_H

#include <cstdint>
#include <cstring>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TOVREK_WORD_FIELDS 1
#else
#define TOVREK_WORD_FIELDS 0
#endif

inline constexpr uint64_t word_ascii_zeros = 0x3030303030303030ull; // '0' in every byte
inline constexpr uint64_t word_byte_tops = 0x8080808080808080ull;

// The eight bytes from p, the first in the lowest byte on a little-endian
// machine.
inline uint64_t digit_word_at(const char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Each byte's digit value: x ^ '0' makes '0'..'9' 0..9, '.' 0x1E, '/' 0x1F,
// and every other byte a value above 9.
inline uint64_t word_digit_values(uint64_t w) { return w ^ word_ascii_zeros; }

// The top bit of every byte of the values v above 9. 0x76 + 9 is 0x7F; a byte
// from 0x8A up carries into the next but has its own top bit already, and the
// point's 0x1E carries nothing. So the marks below any wrong byte other than
// points are exact (the lowest mark always is), and a text of digits and
// points is marked at its points alone.
inline uint64_t word_non_digits(uint64_t v) { return (v | (v + 0x7676767676767676ull)) & word_byte_tops; }

#endif
