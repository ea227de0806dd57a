// The second pass over the draw-item section.
#include <cstring>

#include "coordinate.h"
#include "extended.h"
#include "library.h"

const char flsh_item_format[] = "FLSH:X=%s,Y=%s,%s\n";
const char land_item_format[] = "LAND:X=%s,Y=%s,%s\n";
const char line_item_format[] = "LINE:XS=%s,YS=%s,XE=%s,YE=%s,%s\n";

double coordinate_difference(double c, float o) {
    return ext_to_double(ext_sub(ext_from_double(c), ext_from_float(o)));
}

typedef char coordinate_text[coordinate_text_size];

// Field i of a record lies on the X axis when i is even (X, XS, XE).
static void format_relative(const char *field, int i, const origin *at, coordinate_text out) {
    double c = parse_coordinate(field, std::strlen(field));
    format_coordinate(coordinate_difference(c, i % 2 == 0 ? at->x : at->y), out);
}

static void write_item_line(stream *library, record_kind kind, field_buffer *fields,
                            const origin *at) {
    coordinate_text text[4];
    int coordinates = field_count_of_kind(kind) - 1;
    for (int i = 0; i < coordinates; i++)
        format_relative(fields[i], i, at, text[i]);
    const char *word = fields[coordinates];
    switch (kind) {
    case record_flsh:
        stream_print(library, flsh_item_format, text[0], text[1], word);
        break;
    case record_land:
        stream_print(library, land_item_format, text[0], text[1], word);
        break;
    case record_line:
        stream_print(library, line_item_format, text[0], text[1], text[2], text[3], word);
        break;
    }
}

int write_part_items(stream *layout, stream *library, const origin *at) {
    char line[line_buffer_size];
    pass_fields fields;
    clear_pass_fields(&fields);
    for (;;) {
        if (read_line(layout, line) != 0)
            return stream_eof(layout) ? 0 : -1;
        line_kind kind = classify_line(line);
        if (kind == line_group_marker)
            continue;
        if (kind == line_foreign)
            return -1;
        record_kind record = record_kind_of(kind);
        field_buffer *f = fields_of_kind(&fields, record);
        scan_item_record(line, record, f);
        write_item_line(library, record, f, at);
    }
}
