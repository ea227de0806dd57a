// Library writing: the second pass, which writes one item line per item record
// of the draw-item section, each coordinate taken relative to the origin.
#ifndef TOVREK_LIBRARY_LIBRARY_H
#define TOVREK_LIBRARY_LIBRARY_H

#include "extended.h"
#include "layout.h"
#include "stream.h"

// The coordinate c relative to the origin coordinate o: c - o formed in
// extended precision, then rounded to a double. Inline where each item line
// is formed.
inline double coordinate_difference(double c, float o) {
    return ext_to_double(ext_sub(ext_from_double(c), ext_from_float(o)));
}

// Reads the draw-item section from where the layout stream stands to the end
// of the file and writes the item lines to the library stream. 0 at the end
// of the file, -1 at a foreign line. Write failures are left in the library
// stream's error indicator for the caller.
int write_part_items(stream *layout, stream *library, const origin *at);

#endif
