// The first pass: the smallest X and Y over every item record, and the vetting
// of the whole draw-item section before the library is touched.
#include <cstdint>
#include <cstring>

#include "coordinate.h"
#include "layout.h"

// The largest board the drawing program lays out; an axis without smaller
// coordinates keeps this value, so its items are shifted by exactly 10000.
static const double origin_start_value = 10000.0;

// The coordinate a field stands for, or a bound on it that lies above
// minimum; kept for a later record that leaves the field unmatched. Most
// coordinates lie far above the running minimum, and a field's integer part
// alone shows it: such a field is not read.
static inline double coordinate_against(const field_span &field, double minimum) {
    double bound;
    if (coordinate_lies_above(field, minimum, &bound))
        return bound;
    return parse_coordinate_field(field);
}

// Coordinates come in (X, Y) pairs: X, Y or XS, YS, XE, YE, each compared in
// turn with the minimum of its axis. The strict less-than leaves a minimum
// that a record repeats unchanged. Inlined, so that the two minimums stay in
// registers.
static inline __attribute__((always_inline)) void lower_minimums(const kept_fields *k, record_kind record,
                                                                 double &min_x, double &min_y) {
    const double *c = k->coordinates;
    int coordinates = record == record_line ? 4 : 2;
    for (int i = 0; i < coordinates; i += 2) {
        if (c[i] < min_x)
            min_x = c[i];
        if (c[i + 1] < min_y)
            min_y = c[i + 1];
    }
}

int find_origin(stream *layout, origin *result) {
    pass_line line;
    pass_kept_fields kept;
    clear_kept_fields(&kept);
    double min_x = origin_start_value;
    double min_y = origin_start_value;
    pass_record taken;
    int got;
    while ((got = next_item_record(layout, &line, &taken)) == 1) {
        // A field is kept as its coordinate, or as a bound on it that lies
        // above the minimum (see coordinate_against), which a record that
        // leaves the field unmatched compares as it would the coordinate.
        const kept_fields *k = keep_item_record<false>(taken, &kept, [&](const field_span &field, int i) {
            return coordinate_against(field, i % 2 == 0 ? min_x : min_y);
        });
        lower_minimums(k, record_kind_of(taken.kind), min_x, min_y);
    }
    if (got != 0)
        return -1;
    result->x = static_cast<float>(min_x);
    result->y = static_cast<float>(min_y);
    return 0;
}
