// The second pass over the draw-item section.
#include "coordinate.h"
#include "extended.h"
#include "library.h"

const char flsh_item_format[] = "FLSH:X=%s,Y=%s,%s\n";
const char land_item_format[] = "LAND:X=%s,Y=%s,%s\n";
const char line_item_format[] = "LINE:XS=%s,YS=%s,XE=%s,YE=%s,%s\n";

double coordinate_difference(double c, float o) {
    return ext_to_double(ext_sub(ext_from_double(c), ext_from_float(o)));
}

// The longest item line: a LINE line's fixed characters, four coordinates of
// the longest kind and the longest attribute word.
enum { item_line_size = 64 + 4 * coordinate_text_size + field_buffer_size };

static const char *item_format_of(record_kind kind) {
    switch (kind) {
    case record_flsh:
        return flsh_item_format;
    case record_land:
        return land_item_format;
    case record_line:
        break;
    }
    return line_item_format;
}

// Forms the item line in line: the format's characters, each %s before the
// last one a coordinate relative to the origin, the last one the word. The
// line's length.
static size_t form_item_line(char *line, record_kind kind, const kept_fields *f, const origin *at) {
    int coordinates = field_count_of_kind(kind) - 1;
    int next = 0;
    char *p = line;
    for (const char *c = item_format_of(kind); *c != '\0'; c++) {
        if (c[0] != '%' || c[1] != 's') {
            *p++ = *c;
            continue;
        }
        c++;
        if (next < coordinates) {
            // Field i of a record lies on the X axis when i is even (X, XS, XE).
            float o = next % 2 == 0 ? at->x : at->y;
            p += format_coordinate(coordinate_difference(f->coordinates[next], o), p);
        } else {
            for (const char *w = f->word; *w != '\0'; w++)
                *p++ = *w;
        }
        next++;
    }
    return static_cast<size_t>(p - line);
}

int write_part_items(stream *layout, stream *library, const origin *at) {
    // Set once, so that the bytes the matcher reads past a line's text are
    // always the file's or these.
    char line[line_buffer_size] = {};
    char item_line[item_line_size];
    pass_kept_fields kept;
    clear_kept_fields(&kept);
    for (;;) {
        if (read_line(layout, line) != 0)
            return stream_eof(layout) ? 0 : -1;
        line_kind kind = classify_line(line);
        if (kind == line_group_marker)
            continue;
        if (kind == line_foreign)
            return -1;
        record_kind record = record_kind_of(kind);
        const kept_fields *f = take_item_record(line, record, &kept);
        // One output: a byte that fails drops the rest of the line.
        stream_write(library, item_line, form_item_line(item_line, record, f, at));
    }
}
