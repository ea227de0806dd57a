// Library writing: the second pass, which writes one item line per item record
// of the draw-item section, each coordinate taken relative to the origin.
#ifndef TOVREK_LIBRARY_LIBRARY_H
#define TOVREK_LIBRARY_LIBRARY_H

#include "layout.h"
#include "stream.h"

// The item lines keep the tag and field names of their records; each %s
// before the attribute word stands for a coordinate written with three
// decimals by format_coordinate.
extern const char flsh_item_format[]; // "FLSH:X=%s,Y=%s,%s\n"
extern const char land_item_format[]; // "LAND:X=%s,Y=%s,%s\n"
extern const char line_item_format[]; // "LINE:XS=%s,YS=%s,XE=%s,YE=%s,%s\n"

// The coordinate c relative to the origin coordinate o: c - o formed in
// extended precision, then rounded to a double.
double coordinate_difference(double c, float o);

// Reads the draw-item section from where the layout stream stands to the end
// of the file and writes the item lines to the library stream. 0 at the end
// of the file, -1 at a foreign line. Write failures are left in the library
// stream's error indicator for the caller.
int write_part_items(stream *layout, stream *library, const origin *at);
// The same pass in chunks (see chunk_plan), the item lines written in chunk
// order by the worker whose chunk is joined.
chunked_outcome write_part_items_in_chunks(const chunk_plan *plan, stream *library, const origin *at);

#endif
