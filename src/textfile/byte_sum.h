// A count and a sum of bytes that tells two texts apart: a Fletcher sum of
// their eight-byte words, which sees a byte changed and words moved, the
// same however the bytes came in pieces. A reading sums the bytes it takes
// from its file, so that a second reading can show it took the same ones.
#ifndef TOVREK_TEXTFILE_BYTE_SUM_H
#define TOVREK_TEXTFILE_BYTE_SUM_H

#include <cstddef>
#include <cstdint>

// The words are those of the whole text, each its eight bytes with the
// first as the lowest, and the sums are taken modulo 2^64.
struct byte_sum {
    int64_t count;
    uint64_t words;   // the sum of the words
    uint64_t sums;    // the sum of the sums of the words up to each
    uint64_t partial; // the bytes of a word not yet whole
};

// The next count bytes of the text into the sum: the whole words among them
// several at a time, which gives what add_bytes_one_at_a_time gives.
void add_bytes(byte_sum *sum, const unsigned char *bytes, size_t count);
// The reference way: a byte at a time, each word finished with its eighth
// byte.
void add_bytes_one_at_a_time(byte_sum *sum, const unsigned char *bytes, size_t count);

bool same_bytes_summed(const byte_sum &a, const byte_sum &b);

#endif
