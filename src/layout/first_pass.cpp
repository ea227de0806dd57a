// The first pass: the smallest X and Y over every item record, and the
// vetting of the whole draw-item section before the library is touched.
#include "bound.h"
#include "coordinate.h"
#include "scan.h"
#include "section.h"
#include "words.h"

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
        s->unstored[K] = 0;
        lower_minimums(K, c, min_x, min_y);
        return true;
    };
    return match_usual<false>(line, read, nullptr, finish);
}

// ---- the lines no minimum can fall by (see section.h) ----

enum { no_tag = -1, group_tag = record_kind_count };

// The kind whose tag begins the line, group_tag for a group marker, no_tag
// for anything else: the tag tests of classify_line, made a word at a time.
inline __attribute__((always_inline)) int tag_of(const padded_text &line) {
    for (int k = 0; k < record_kind_count; k++)
        if (same_bytes(line.text, tags.records[k].text, record_tag_length))
            return k;
    for (const fixed_stretch &marker : tags.groups)
        if (same_bytes(line.text, marker.text, group_marker_length))
            return group_tag;
    return no_tag;
}

// Whether some '=' on the line is followed by '.', '/' or '0', the first
// characters of a coordinate below 1. The byte after the line's last one may
// be read (the text is padded); it only ever makes the answer yes.
inline __attribute__((always_inline)) bool may_hold_a_coordinate_below_1(const padded_text &line) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line.text);
    return scan_to_pair_within<equals_signs, small_coordinate_starts>(p, 0, line.length) < line.length;
}

// A group marker, or, with both minimums below 1, a record of a kind whose
// every field has been stored, with no field that could lie below 1.
inline __attribute__((always_inline)) bool may_pass_over(const padded_text &line, const first_pass_state *s,
                                                       bool small_minimums) {
    int tag = tag_of(line);
    if (tag == group_tag)
        return true;
    return tag != no_tag && small_minimums && s->unstored[tag] == 0 && !may_hold_a_coordinate_below_1(line);
}

// ---- the same, in one scan of the bytes read ahead ----

// The first marked byte among marks (from a block at p) that the class truly
// stops at, or scan_step when none is.
template <class byte_class, scan_way way>
inline __attribute__((always_inline)) size_t first_stop_among(const unsigned char *p, uint64_t marks) {
    for (; marks != 0; marks &= marks - 1) {
        size_t j = first_marked_index<way>(marks);
        if (byte_class::exact || byte_class::stops(p[j]))
            return j;
    }
    return scan_step<way>;
}

// Whether some '=' among the pair marks (from a block at p) before index end
// is followed by '.', '/' or '0'.
template <scan_way way>
inline __attribute__((always_inline)) bool small_start_before(const unsigned char *p, uint64_t pairs, size_t end) {
    for (; pairs != 0; pairs &= pairs - 1) {
        size_t j = first_marked_index<way>(pairs);
        if (j >= end)
            return false;
        if (equals_signs::stops(p[j]) && small_coordinate_starts::stops(p[j + 1]))
            return true;
    }
    return false;
}

// The bytes of the first line of window, its end (LF or CR LF) counted, when
// the line would be passed over as the line rule takes it: the first byte a
// text rule acts on is its end, its text is shorter than a line's buffer
// holds whole, and, with look_for_small set, no '=' in its text is followed
// by '.', '/' or '0'. One scan finds its end and the pairs together; 0 for
// any other line. The window's stop ends the scan at the latest.
template <scan_way way = native_scan_way>
inline __attribute__((always_inline)) size_t passed_over_line_length(const padded_text &window,
                                                                     bool look_for_small) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(window.text);
    for (size_t i = 0;; i += scan_step<way>) {
        uint64_t stops = marks_at<line_stops, way>(p + i);
        uint64_t pairs = look_for_small ? marks_at<equals_signs, way>(p + i) &
                                              marks_at<small_coordinate_starts, way>(p + i + 1)
                                        : 0;
        size_t end = first_stop_among<line_stops, way>(p + i, stops);
        if (small_start_before<way>(p + i, pairs, end))
            return 0;
        if (end == scan_step<way>)
            continue;
        size_t length = i + end;
        if (length >= window.length || length >= line_buffer_size - 1)
            return 0;
        if (p[length] == '\n')
            return length + 1;
        return p[length] == '\r' && p[length + 1] == '\n' && length + 1 < window.length ? length + 2 : 0;
    }
}

// Passes over the lines at the start of the bytes read ahead while each is
// one may_pass_over passes over, taken as the line rule takes it.
inline __attribute__((always_inline)) void pass_over_lines_in_place(stream *layout, const first_pass_state *s,
                                                                    bool small_minimums) {
    padded_text window;
    while (stream_read_ahead(layout, &window) == 0) {
        int tag = tag_of(window);
        size_t taken;
        if (tag == group_tag)
            taken = passed_over_line_length(window, false);
        else if (tag != no_tag && small_minimums && s->unstored[tag] == 0)
            taken = passed_over_line_length(window, true);
        else
            return;
        if (taken == 0)
            return;
        stream_pass_over_line(layout, taken);
    }
}

} // namespace

void start_first_pass(first_pass_state *s) {
    for (auto &kind : s->coordinates)
        for (double &c : kind)
            c = 0.0;
    s->min_x = origin_start_value;
    s->min_y = origin_start_value;
    for (int k = 0; k < record_kind_count; k++)
        s->unstored[k] = (1u << record_shapes[k].coordinates) - 1;
}

int lower_minimums_by_line(const padded_text &line, first_pass_state *s) {
    matched_record m;
    match_line(line, &m);
    if (m.kind != line_item_record)
        return m.kind == line_group_marker ? 0 : -1;
    double *c = s->coordinates[m.record];
    for (int i = 0; i < m.stored && i < record_shapes[m.record].coordinates; i++) {
        c[i] = parse_coordinate_field(m.spans[i]);
        s->unstored[m.record] &= ~(1u << i);
    }
    lower_minimums(m.record, c, &s->min_x, &s->min_y);
    return 1;
}

int lower_minimums_by_usual_records(stream *layout, pass_line *line, first_pass_state *s, padded_text *text) {
    // The minimums are locals in the loop, so that they stay in registers.
    double x = s->min_x, y = s->min_y;
    bool small_minimums = x < 1.0 && y < 1.0;
    int result;
    for (;;) {
        pass_over_lines_in_place(layout, s, small_minimums);
        if (take_section_line(layout, line, text) != 0) {
            result = -1;
            break;
        }
        if (may_pass_over(*text, s, small_minimums))
            continue;
        if (!lower_minimums_by_usual_record(*text, s, &x, &y)) {
            result = 0;
            break;
        }
        small_minimums = x < 1.0 && y < 1.0;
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
