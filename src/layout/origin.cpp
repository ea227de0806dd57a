// The first pass: the smallest X and Y over every item record, and the vetting
// of the whole draw-item section before the library is touched.
#include <cstdint>
#include <cstring>

#include "coordinate.h"
#include "layout.h"

// The largest board the drawing program lays out; an axis without smaller
// coordinates keeps this value, so its items are shifted by exactly 10000.
static const double origin_start_value = 10000.0;

// The general way, for a line that is no usual record: the group markers
// passed over, a foreign line refused, and the record matched in full. 0, or
// -1 at a foreign line.
static int lower_minimums_by_record(const padded_text &text, pass_kept_fields *kept, double &min_x,
                                    double &min_y) {
    pass_record taken;
    int got = match_section_line(text, &taken);
    if (got <= 0)
        return got;
    // A field is kept as its coordinate, or as a bound on it that lies above
    // the minimum (see coordinate_against), which a record that leaves the
    // field unmatched compares as it would the coordinate.
    const kept_fields *k = keep_item_record<false>(taken, kept, [&](const field_span &field, int i) {
        return coordinate_against(field, i % 2 == 0 ? min_x : min_y);
    });
    lower_minimums(k, record_kind_of(taken.kind), &min_x, &min_y);
    return 0;
}

int find_origin(stream *layout, origin *result) {
    pass_line line;
    pass_kept_fields kept;
    clear_kept_fields(&kept);
    double min_x = origin_start_value;
    double min_y = origin_start_value;
    padded_text text;
    while (lower_minimums_by_plain_records(layout, &line, &kept, &min_x, &min_y, &text) == 0) {
        if (lower_minimums_by_record(text, &kept, min_x, min_y) != 0)
            return -1;
    }
    if (end_of_section(layout) != 0)
        return -1;
    result->x = static_cast<float>(min_x);
    result->y = static_cast<float>(min_y);
    return 0;
}
