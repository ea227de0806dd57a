// A double and its 64 bits, for tests that compare readings bit for bit.
#ifndef TOVREK_TESTS_NUMBERS_DOUBLE_BITS_H
#define TOVREK_TESTS_NUMBERS_DOUBLE_BITS_H

#include <cstdint>
#include <cstring>

inline uint64_t bits_of(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

inline double double_of(uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

#endif
