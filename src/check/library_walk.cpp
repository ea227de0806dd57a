// The walk over a library's lines.
#include <cstring>

#include "check_internal.h"
#include "library.h"
#include "library_walk.h"
#include "record_shapes.h"

namespace {

// Longer than any line tovrek writes; a longer line comes in pieces, and
// only its first tells what it is.
enum { library_line_size = 4096 };

struct walk_state {
    char line[library_line_size];
    padded_buffer<line_buffer_size> item;
    kept_fields kinds[record_kind_count];
};

// At namespace scope, so that it is set up before the run, with no guard.
walk_state the_walk;

// The first piece of a line, told; an item line's fields kept as a pass
// over a draw-item section keeps them, so that a field the line leaves
// unmatched reads as tovrek reads it.
library_line tell_line(walk_state *w, int64_t number) {
    const char *line = w->line;
    library_line l = {library_other, number, line, std::strcspn(line, "\n"), record_flsh, nullptr};
    size_t length = std::strlen(line);
    if (length > line_buffer_size - 1)
        length = line_buffer_size - 1;
    std::memcpy(w->item.bytes, line, length);
    w->item.bytes[length] = '\0';
    line_account a;
    keep_line_fields({w->item.bytes, length}, w->kinds, &a);
    if (line_begins_with(line, group_markers[0]))
        l.kind = library_part_begins;
    else if (line_begins_with(line, group_markers[1]))
        l.kind = library_part_ends;
    else if (a.kind == line_item_record) {
        l.kind = library_item;
        l.record = a.record;
        l.fields = &w->kinds[a.record];
    } else if (number == 1 && line_begins_with(line, library_header_line))
        l.kind = library_header;
    return l;
}

} // namespace

int walk_library(stream *s, library_visit visit, void *context) {
    walk_state &w = the_walk;
    clear_kept_fields(w.kinds);
    int64_t number = 1;
    bool first_piece = true;
    int stored;
    while (stream_gets_counted(w.line, library_line_size, s, &stored) != nullptr) {
        if (first_piece)
            visit(context, tell_line(&w, number));
        first_piece = w.line[stored - 1] == '\n';
        if (first_piece)
            number++;
    }
    return stream_error(s) ? -1 : 0;
}
