// The record kinds of a draw-item section, each described once: its tag, the
// names of its coordinate fields in order and the axis each one lies on.
// The tag tests, the record patterns the passes match and the item lines
// the library is written with all come from this table: a new record kind is
// one row here.
//
// A record's pattern is its tag, then each coordinate field as its name, '='
// and the field (a ',' before every name but the first), then ',' and the
// attribute word: FLSH:X=%[.-0123456789],Y=%[.-0123456789],%s. An item
// line has the same fixed characters with each coordinate written with three
// decimals and the word after them.
#ifndef TOVREK_LAYOUT_RECORD_SHAPES_H
#define TOVREK_LAYOUT_RECORD_SHAPES_H

#include <cstddef>

enum record_kind {
    record_flsh,
    record_land,
    record_line,
    record_kind_count,
};

enum axis { axis_x, axis_y };

// The most coordinate fields a record kind has.
enum { max_coordinates = 4 };

struct record_shape {
    const char *tag; // five characters, the last ':'
    int coordinates;
    const char *names[max_coordinates];
    axis axes[max_coordinates];
};

inline constexpr record_shape record_shapes[record_kind_count] = {
    {"FLSH:", 2, {"X", "Y"}, {axis_x, axis_y}},
    {"LAND:", 2, {"X", "Y"}, {axis_x, axis_y}},
    {"LINE:", 4, {"XS", "YS", "XE", "YE"}, {axis_x, axis_y, axis_x, axis_y}},
};

// The lines of a section that carry nothing: passed over by both passes,
// whatever follows their tags.
inline constexpr const char *group_markers[] = {"GROUP:", "ENDGR:"};

// ---- the fixed characters of a record, as the matchers and the writer use them ----

// The fixed characters that stand before coordinate field i of a record (the
// tag, the name and '=' before the first; ',', the name and '=' before each
// other), and the ',' after the last.
struct fixed_stretch {
    char text[16];
    size_t length;
};

constexpr fixed_stretch stretch_of(const char *first, const char *second, const char *third) {
    fixed_stretch s = {};
    const char *parts[] = {first, second, third};
    for (const char *part : parts)
        for (const char *c = part; *c != '\0'; c++)
            s.text[s.length++] = *c;
    return s;
}

constexpr fixed_stretch stretch_before(record_kind kind, int field) {
    const record_shape &shape = record_shapes[kind];
    return stretch_of(field == 0 ? shape.tag : ",", shape.names[field], "=");
}

inline constexpr fixed_stretch stretch_before_word = stretch_of(",", "", "");

// The same as constants of their own, which code that compares or copies
// them loads from where they stand rather than building them anew.
template <record_kind kind, int field>
inline constexpr fixed_stretch fixed_before = stretch_before(kind, field);

// Each kind's tag alone, and each group marker, as stretches, which a word
// at a time compares; every tag is as long as the first, every marker too.
enum { record_tag_length = 5, group_marker_length = 6 };
struct tag_stretches {
    fixed_stretch records[record_kind_count];
    fixed_stretch groups[2];
};

constexpr tag_stretches stretches_of_tags() {
    tag_stretches t = {};
    for (int k = 0; k < record_kind_count; k++)
        t.records[k] = stretch_of(record_shapes[k].tag, "", "");
    for (int g = 0; g < 2; g++)
        t.groups[g] = stretch_of(group_markers[g], "", "");
    return t;
}

inline constexpr tag_stretches tags = stretches_of_tags();

constexpr bool tag_lengths_hold() {
    for (const fixed_stretch &t : tags.records)
        if (t.length != record_tag_length)
            return false;
    for (const fixed_stretch &t : tags.groups)
        if (t.length != group_marker_length)
            return false;
    return true;
}
static_assert(tag_lengths_hold(), "every record tag and every group marker of one length");

#endif
