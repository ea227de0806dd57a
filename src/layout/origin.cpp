// The first pass: the smallest X and Y over every item record, and the vetting
// of the whole draw-item section before the library is touched.
#include "layout.h"

// The largest board the drawing program lays out; an axis without smaller
// coordinates keeps this value, so its items are shifted by exactly 10000.
static const double origin_start_value = 10000.0;

int find_origin(stream *layout, origin *result) {
    char line[line_buffer_size];
    pass_kept_fields kept;
    clear_kept_fields(&kept);
    double min_x = origin_start_value;
    double min_y = origin_start_value;
    for (;;) {
        if (read_line(layout, line) != 0) {
            if (!stream_eof(layout))
                return -1;
            result->x = static_cast<float>(min_x);
            result->y = static_cast<float>(min_y);
            return 0;
        }
        line_kind kind = classify_line(line);
        if (kind == line_group_marker)
            continue;
        if (kind == line_foreign)
            return -1;
        record_kind record = record_kind_of(kind);
        const kept_fields *f = take_item_record(line, record, &kept);
        // Coordinates come in (X, Y) pairs: X, Y or XS, YS, XE, YE. The strict
        // less-than leaves a minimum that a record repeats unchanged.
        int coordinates = field_count_of_kind(record) - 1;
        for (int i = 0; i < coordinates; i += 2) {
            double x = f->coordinates[i];
            double y = f->coordinates[i + 1];
            if (x < min_x)
                min_x = x;
            if (y < min_y)
                min_y = y;
        }
    }
}
