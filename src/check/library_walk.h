// A library read line by line as its parts: each line told what it is to a
// part (the header, a GROUP line, an ENDGR line, an item line, anything
// else), an item line with its fields read by the layout module's own
// record rules. Both the report on a library and its drawing walk it so, and
// so agree on what a part holds.
#ifndef TOVREK_CHECK_LIBRARY_WALK_H
#define TOVREK_CHECK_LIBRARY_WALK_H

#include <cstddef>
#include <cstdint>

#include "layout.h"
#include "stream.h"

enum library_line_kind {
    library_header,   // "[Libraries]" as the first line
    library_part_begins, // a GROUP line; the name follows its tag
    library_part_ends,   // an ENDGR line
    library_item,     // an item line, its fields in fields
    library_other,    // no library line
};

struct library_line {
    library_line_kind kind;
    int64_t number;         // from 1
    const char *text;       // its first bytes (a longer line comes in pieces; the first tells what it is)
    size_t length;          // of text, its line end not counted
    record_kind record;     // of an item line
    const kept_fields *fields; // of an item line: its coordinates and its word
};

typedef void (*library_visit)(void *context, const library_line &line);

// Every line of the library from where the stream stands, in order, to
// visit. 0, or -1 when a read failed (the stream's error indicator).
int walk_library(stream *s, library_visit visit, void *context);

#endif
