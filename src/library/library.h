// Library writing: the second pass, which writes one item line per item record
// of the draw-item section, each coordinate taken relative to the origin.
#ifndef TOVREK_LIBRARY_LIBRARY_H
#define TOVREK_LIBRARY_LIBRARY_H

#include <cstdint>
#include <cstring>

#include "extended.h"
#include "layout.h"
#include "stream.h"

// An origin coordinate as the differences from it are taken: widened from its
// single precision, and the coordinates whose difference from it needs at most
// 64 significant bits, as the range of their bits
// [exact_from, exact_from + exact_span).
struct difference_origin {
    double value;
    uint64_t exact_from;
    uint64_t exact_span;
};

difference_origin difference_origin_of(float o);

// The coordinate c relative to the origin coordinate o: c - o formed in
// extended precision, then rounded to a double. Where that difference fits in
// 64 bits the extended subtraction is exact, so a double subtraction, which
// rounds the same exact difference once, gives it as well. Inline where each
// item line is formed.
inline double coordinate_difference(double c, const difference_origin &o) {
    uint64_t bits;
    std::memcpy(&bits, &c, sizeof bits);
    if (__builtin_expect(bits - o.exact_from < o.exact_span, 1))
        return c - o.value;
    return ext_to_double(ext_sub(ext_from_double(c), ext_from_double(o.value)));
}

// Reads the draw-item section from where the layout stream stands to the end
// of the file and writes the item lines to the library stream. 0 at the end
// of the file, -1 at a foreign line. Write failures are left in the library
// stream's error indicator for the caller.
int write_part_items(stream *layout, stream *library, const origin *at);

#endif
