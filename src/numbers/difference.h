// The coordinate difference: a coordinate c relative to an origin coordinate
// o held in single precision, c - o formed in extended precision (rounded to
// 64 bits), then rounded to a double.
#ifndef TOVREK_NUMBERS_DIFFERENCE_H
#define TOVREK_NUMBERS_DIFFERENCE_H

#include <cstdint>
#include <cstring>

// The reference way: both widened exactly, one extended subtraction, one
// rounding to a double.
double coordinate_difference_reference(double c, float o);

// An origin coordinate as the differences from it are taken: widened from its
// single precision, and the coordinates whose difference from it needs at most
// 64 significant bits, as the range of their bits
// [exact_from, exact_from + exact_span).
struct difference_origin {
    float single;
    double value;
    uint64_t exact_from;
    uint64_t exact_span;
};

difference_origin difference_origin_of(float o);

// Equal to coordinate_difference_reference(c, o.single). Where the exact
// difference fits in 64 bits the extended subtraction is exact, so a double
// subtraction, which rounds the same exact difference once, gives it as well;
// every other coordinate goes the reference way. Inline where each item line
// is formed.
inline double coordinate_difference(double c, const difference_origin &o) {
    uint64_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    if (__builtin_expect(bits - o.exact_from < o.exact_span, 1))
        return c - o.value;
    return coordinate_difference_reference(c, o.single);
}

#endif
