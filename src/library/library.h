// Library writing: the second pass, which writes one item line per item record
// of the draw-item section, each coordinate taken relative to the origin.
#ifndef TOVREK_LIBRARY_LIBRARY_H
#define TOVREK_LIBRARY_LIBRARY_H

#include <cstdint>
#include <cstring>

#include "difference.h"
#include "layout.h"
#include "stream.h"

// Reads the draw-item section from where the layout stream stands to the end
// of the file and writes the item lines to the library stream. 0 at the end
// of the file, -1 at a foreign line. Write failures are left in the library
// stream's error indicator for the caller.
int write_part_items(stream *layout, stream *library, const origin *at);

#endif
