// The coordinate difference (see difference.h).
#include "difference.h"

#include <cfloat>

#include "extended.h"

double coordinate_difference_reference(double c, float o) {
    return ext_to_double(ext_sub(ext_from_double(c), ext_from_double(static_cast<double>(o))));
}

// o holds at most 24 significant bits and a coordinate at most 53. With the
// coordinate positive and its exponent from 10 below o's to 39 above it, the
// lowest bit of either and the highest of their difference, a carry counted,
// lie within 64 bits; from a zero o every finite difference is the coordinate
// itself. A zero or subnormal coordinate from an o that is not zero falls
// outside. The double subtraction must be one rounding of a double, not of a
// wider register: elsewhere the range is empty and every difference goes the
// reference way.
difference_origin difference_origin_of(float o) {
    difference_origin d = {o, static_cast<double>(o), 0, 0};
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
    uint64_t bits;
    std::memcpy(&bits, &d.value, sizeof bits);
    const uint64_t largest_finite = 0x7FE;
    uint64_t exponent = (bits >> 52) & 0x7FF;
    uint64_t low = 0;
    uint64_t high = largest_finite;
    if (exponent != 0) {
        low = exponent > 11 ? exponent - 10 : 1;
        high = exponent + 39 < largest_finite ? exponent + 39 : largest_finite;
    }
    d.exact_from = low << 52;
    d.exact_span = ((high + 1) << 52) - d.exact_from;
#endif
    return d;
}
