// The second pass over the draw-item section.
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "coordinate.h"
#include "library.h"

// The longest item line: a LINE line's fixed characters, four coordinates of
// the longest kind and the longest attribute word.
enum { item_line_size = 64 + 4 * coordinate_text_size + field_buffer_size };

// The pieces of an item line, in the order of its format: the fixed text,
// then a coordinate relative to the origin, and the word.
template <size_t size>
static char *put_fixed(char *p, const char (&text)[size]) {
    std::memcpy(p, text, size - 1);
    return p + size - 1;
}

static char *put_difference(char *p, double coordinate, const difference_origin &origin_coordinate) {
    return p + format_coordinate(coordinate_difference(coordinate, origin_coordinate), p);
}

static char *put_word(char *p, const kept_fields *f) {
    // A word is a few bytes: one block holds it; the bytes copied past it
    // lie beyond the line.
    if (f->word_length < 16)
        std::memcpy(p, f->word, 16);
    else
        std::memcpy(p, f->word, f->word_length);
    return p + f->word_length;
}

// Forms the item line of a record in line, all but the LF at its end: the tag
// and field names of its record ("LINE:XS=...,YS=...,XE=...,YE=...,word",
// "FLSH:X=...,Y=...,word"), each coordinate relative to the origin. The line's
// length.
struct difference_corner {
    difference_origin x;
    difference_origin y;
};

static size_t form_item_line(char *line, record_kind kind, const kept_fields *f, const difference_corner *at) {
    const double *c = f->coordinates;
    char *p = line;
    switch (kind) {
    case record_flsh:
        p = put_fixed(p, "FLSH:X=");
        break;
    case record_land:
        p = put_fixed(p, "LAND:X=");
        break;
    case record_line:
        p = put_fixed(p, "LINE:XS=");
        p = put_difference(p, c[0], at->x);
        p = put_fixed(p, ",YS=");
        p = put_difference(p, c[1], at->y);
        p = put_fixed(p, ",XE=");
        p = put_difference(p, c[2], at->x);
        p = put_fixed(p, ",YE=");
        p = put_difference(p, c[3], at->y);
        p = put_fixed(p, ",");
        return static_cast<size_t>(put_word(p, f) - line);
    }
    p = put_difference(p, c[0], at->x);
    p = put_fixed(p, ",Y=");
    p = put_difference(p, c[1], at->y);
    p = put_fixed(p, ",");
    return static_cast<size_t>(put_word(p, f) - line);
}

// Keeps the fields of the next item record and gives its kind: the usual
// record on the short way, any other line the general way. 1; -1 at a
// foreign line; what end_of_section tells when no line came.
static int keep_next_item_record(stream *layout, pass_line *line, pass_kept_fields *kept, record_kind *kind) {
    padded_text text;
    pass_record taken;
    for (;;) {
        if (take_section_line(layout, line, &text) != 0)
            return end_of_section(layout);
        int plain = keep_plain_record(text, kept);
        if (plain >= 0) {
            *kind = static_cast<record_kind>(plain);
            return 1;
        }
        int got = match_section_line(text, &taken);
        if (got < 0)
            return got;
        if (got > 0) {
            keep_item_record<true>(taken, kept, [](const field_span &field, int) {
                return parse_coordinate_field(field);
            });
            *kind = record_kind_of(taken.kind);
            return 1;
        }
    }
}

int write_part_items(stream *layout, stream *library, const origin *at) {
    const difference_corner corner = {difference_origin_of(at->x), difference_origin_of(at->y)};
    pass_line line;
    char item_line[item_line_size + 1];
    pass_kept_fields kept;
    clear_kept_fields(&kept);
    record_kind kind;
    // Where the next item line is formed: in the library stream's buffer,
    // when it can be, else in item_line.
    char *room = stream_line_room(library, item_line_size);
    int got;
    while ((got = keep_next_item_record(layout, &line, &kept, &kind)) == 1) {
        // One output: a byte that fails drops the rest of the line. The line
        // is formed where the library stream will write it, when it can be.
        size_t length = form_item_line(room != nullptr ? room : item_line, kind, &kept.kinds[kind], &corner);
        if (room != nullptr) {
            room = stream_write_formed_line(library, length);
        } else {
            item_line[length] = '\n';
            stream_write(library, item_line, length + 1);
        }
    }
    return got;
}
