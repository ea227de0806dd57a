// Bytes a word at a time: eight bytes loaded as one 64-bit integer and
// tested together with carries that mark the bytes of a class.
#ifndef TOVREK_TEXTFILE_WORDS_H
#define TOVREK_TEXTFILE_WORDS_H

#include <cstdint>
#include <cstring>

// The first byte of a word is its low one only on a little-endian processor;
// elsewhere the byte-at-a-time ways are taken.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
static const bool words_in_byte_order = true;
#else
static const bool words_in_byte_order = false;
#endif

static const uint64_t byte_ones = 0x0101010101010101ull;
static const uint64_t byte_highs = 0x8080808080808080ull;

static inline uint64_t load_word(const void *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The high bit of each byte of w below n (n <= 0x80), and perhaps of bytes
// above such a byte, which a borrow reaches; the lowest one marked is exact.
static inline uint64_t bytes_below(uint64_t w, unsigned n) {
    return (w - byte_ones * n) & ~w & byte_highs;
}

// The same for bytes above n (n < 0x80), 0x80 to 0xFF among them.
static inline uint64_t bytes_above(uint64_t w, unsigned n) {
    return ((w + byte_ones * (0x7F - n)) | w) & byte_highs;
}

// The same for bytes equal to n.
static inline uint64_t bytes_equal(uint64_t w, unsigned n) {
    return bytes_below(w ^ (byte_ones * n), 1);
}

// The byte index of the lowest marked byte of a word with a mark.
static inline int first_marked(uint64_t marks) {
    return __builtin_ctzll(marks) / 8;
}

#endif
