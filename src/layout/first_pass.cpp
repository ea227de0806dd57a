// The first pass: the smallest X and Y over every item record, and the
// vetting of the whole draw-item section before the library is touched.
#include "bound.h"
#include "coordinate.h"
#include "section.h"

namespace {

// The largest board the drawing program lays out; an axis without smaller
// coordinates keeps this value, so its items are shifted by exactly 10000.
const double origin_start_value = 10000.0;

// Compares the coordinates of a kind in field order, each with the minimum
// of its axis; the strict less-than leaves a minimum that a record repeats
// unchanged. Inlined, so that the two minimums stay in registers.
inline __attribute__((always_inline)) void lower_minimums(record_kind kind, const double *c, double *min_x,
                                                          double *min_y) {
    const record_shape &shape = record_shapes[kind];
    for (int i = 0; i < shape.coordinates; i++) {
        double *minimum = shape.axes[i] == axis_x ? min_x : min_y;
        if (c[i] < *minimum)
            *minimum = c[i];
    }
}

// A coordinate, or a bound on it that lies above the minimum of its axis.
inline __attribute__((always_inline)) double read_against(const field_span &field, double minimum) {
    double bound;
    if (coordinate_lies_above(field, minimum, &bound))
        return bound;
    return parse_coordinate_field(field);
}

// One usual record into the minimums: its coordinates read against them as
// they are matched, kept and compared once all of them matched.
inline __attribute__((always_inline)) bool lower_minimums_by_usual_record(const padded_text &line,
                                                                          first_pass_state *s, double *min_x,
                                                                          double *min_y) {
    double c[max_coordinates];
    auto read = [&](record_kind kind, int i, const field_span &field) {
        c[i] = read_against(field, record_shapes[kind].axes[i] == axis_x ? *min_x : *min_y);
    };
    auto finish = [&](auto kind) {
        constexpr record_kind K = decltype(kind)::value;
        for (int i = 0; i < record_shapes[K].coordinates; i++)
            s->coordinates[K][i] = c[i];
        lower_minimums(K, c, min_x, min_y);
    };
    return match_usual<false>(line, read, nullptr, finish);
}

} // namespace

void start_first_pass(first_pass_state *s) {
    for (auto &kind : s->coordinates)
        for (double &c : kind)
            c = 0.0;
    s->min_x = origin_start_value;
    s->min_y = origin_start_value;
}

int lower_minimums_by_line(const padded_text &line, first_pass_state *s) {
    matched_record m;
    match_line(line, &m);
    if (m.kind != line_item_record)
        return m.kind == line_group_marker ? 0 : -1;
    double *c = s->coordinates[m.record];
    for (int i = 0; i < m.stored && i < record_shapes[m.record].coordinates; i++)
        c[i] = parse_coordinate_field(m.spans[i]);
    lower_minimums(m.record, c, &s->min_x, &s->min_y);
    return 1;
}

int lower_minimums_by_usual_records(stream *layout, pass_line *line, first_pass_state *s, padded_text *text) {
    // The minimums are locals in the loop, so that they stay in registers.
    double x = s->min_x, y = s->min_y;
    int result;
    for (;;) {
        if (take_section_line(layout, line, text) != 0) {
            result = -1;
            break;
        }
        if (!lower_minimums_by_usual_record(*text, s, &x, &y)) {
            result = 0;
            break;
        }
    }
    s->min_x = x;
    s->min_y = y;
    return result;
}

int find_origin(stream *layout, origin *result) {
    pass_line line;
    first_pass_state s;
    start_first_pass(&s);
    padded_text text;
    while (lower_minimums_by_usual_records(layout, &line, &s, &text) == 0) {
        if (lower_minimums_by_line(text, &s) < 0)
            return -1;
    }
    // No line came: the end of the text (or a failed read, which the error
    // indicator tells), or a stream that is not at its end.
    if (!stream_eof(layout))
        return -1;
    result->x = static_cast<float>(s.min_x);
    result->y = static_cast<float>(s.min_y);
    return 0;
}
