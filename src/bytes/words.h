// Bytes a word at a time: eight bytes loaded as one 64-bit integer and
// tested together with carries that mark the bytes of a class. The text
// scans and the digit work of the numbers take their words from here.
#ifndef TOVREK_BYTES_WORDS_H
#define TOVREK_BYTES_WORDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The first byte of a word is its low one only on a little-endian processor;
// elsewhere the byte-at-a-time ways are taken. This is the one test of byte
// order: the macro serves code that cannot even be compiled the other way,
// the constant everything else.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define TOVREK_WORDS_IN_BYTE_ORDER 1
#else
#define TOVREK_WORDS_IN_BYTE_ORDER 0
#endif
inline constexpr bool words_in_byte_order = TOVREK_WORDS_IN_BYTE_ORDER;

inline constexpr uint64_t byte_ones = 0x0101010101010101ull;
inline constexpr uint64_t byte_highs = 0x8080808080808080ull;
inline constexpr uint64_t byte_ascii_zeros = byte_ones * '0';

// The eight bytes from p, the first in the lowest byte where words are in
// byte order.
inline uint64_t load_word(const void *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Stores the eight bytes of a word whose first byte is its lowest, in that
// order, whatever the processor's byte order.
inline void store_word_in_byte_order(void *p, uint64_t w) {
    if (!words_in_byte_order)
        w = __builtin_bswap64(w);
    std::memcpy(p, &w, sizeof w);
}

// The high bit of each byte of w below n (n <= 0x80), and perhaps of bytes
// above such a byte, which a borrow reaches; the lowest one marked is exact.
inline uint64_t bytes_below(uint64_t w, unsigned n) { return (w - byte_ones * n) & ~w & byte_highs; }

// The same for bytes above n (n < 0x80), 0x80 to 0xFF among them. Only a byte
// from 0x81 + n up carries into the next, and it has its own mark already.
inline uint64_t bytes_above(uint64_t w, unsigned n) { return ((w + byte_ones * (0x7F - n)) | w) & byte_highs; }

// The same for bytes equal to n.
inline uint64_t bytes_equal(uint64_t w, unsigned n) { return bytes_below(w ^ (byte_ones * n), 1); }

// The word whose first n bytes (n <= 8) are 0xFF and whose others are 0,
// in the processor's byte order.
inline constexpr uint64_t first_bytes_mask(size_t n) {
    if (n >= 8)
        return ~0ull;
    return words_in_byte_order ? (1ull << (8 * n)) - 1 : ~(~0ull >> (8 * n));
}

// Whether the n bytes at p (n <= 16) are those of text, compared a word at a
// time: 16 bytes may be read from p and from text, whatever n is (p stands
// in a padded text, text in a buffer of 16). For a constant n it compiles
// to two loads and a test a word, where a call of memcmp would cost more
// than the compare.
inline bool same_bytes(const void *p, const char *text, size_t n) {
    const char *q = static_cast<const char *>(p);
    uint64_t low = (load_word(q) ^ load_word(text)) & first_bytes_mask(n);
    if (n <= 8)
        return low == 0;
    uint64_t high = (load_word(q + 8) ^ load_word(text + 8)) & first_bytes_mask(n - 8);
    return (low | high) == 0;
}

// The byte index of the lowest marked byte of a word with a mark.
inline int first_marked(uint64_t marks) { return __builtin_ctzll(marks) / 8; }

#endif
