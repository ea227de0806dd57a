// Layout reading: the lines of a layout file, the draw-item section that the
// part is made from, the item records in it, and the first pass over them,
// which finds the origin and vets every line before anything is written.
// Nothing here writes or prints; each operation returns 0 or -1.
#ifndef TOVREK_LAYOUT_LAYOUT_H
#define TOVREK_LAYOUT_LAYOUT_H

#include <cstddef>
#include <cstring>

#include "stream.h"

enum {
    // One read stores at most 1023 bytes of a line and its NUL; longer lines
    // come in pieces, each tested as a line of its own.
    line_buffer_size = 1024,
    // A field is captured from one line, so it always fits a line's buffer.
    field_buffer_size = 1024,
};

// The line buffer of a pass, padded, so that a line taken into it is a padded
// text as one taken where it stands among the stream's bytes is.
typedef padded_buffer<line_buffer_size> pass_line;

// ---- the line rule ----------------------------------------------------------

// Takes the next line into line: the stored bytes up to the first NUL, less
// one final LF. 0, or -1 when not one byte could be read (the caller tells
// the end of the file from a failure by the stream's indicators).
int read_line(stream *layout, char line[line_buffer_size]);
// The same line with its final LF, if any, left in place, so that its end
// need not be looked for. The passes take their lines so: a LF is whitespace
// and stands in no tag, so the tag tests and the record matching stop at it
// exactly as at the end of the text, and give what they give on read_line's.
int take_line(stream *layout, char line[line_buffer_size]);

// ---- the tag tests, in the order they are made -------------------------------

enum line_kind {
    line_group_marker, // "GROUP:" or "ENDGR:": passed over
    line_flsh_record,  // "FLSH:"
    line_land_record,  // "LAND:"
    line_line_record,  // "LINE:"
    line_foreign,      // anything else, an empty line included: ends a pass with -1
};

// 1 when the text begins with the 11 characters "[DrawItems]".
int opens_draw_items(const char *text);
line_kind classify_line(const char *text);

// Reads up to and including the line that opens the draw-item section.
// 0, or -1 when the text ended (or a read failed) first.
int seek_draw_items(stream *layout);

// ---- item records -------------------------------------------------------------

enum record_kind {
    record_flsh,
    record_land,
    record_line,
};

enum {
    point_record_fields = 3, // X, Y, attribute word
    line_record_fields = 5,  // XS, YS, XE, YE, attribute word
};

inline int field_count_of_kind(record_kind kind) {
    return kind == record_line ? line_record_fields : point_record_fields;
}
// The record kind of an item-record line kind: the two lists run in the same
// order, so that it is a subtraction, not a choice the processor must guess.
inline record_kind record_kind_of(line_kind kind) {
    static_assert(line_land_record - line_flsh_record == record_land - record_flsh &&
                      line_line_record - line_flsh_record == record_line - record_flsh,
                  "item-record line kinds and record kinds in the same order");
    return static_cast<record_kind>(kind - line_flsh_record + record_flsh);
}

// A captured field where it stands on its line. The line is padded, so the
// field is a padded text too.
typedef padded_text field_span;

// What a pass takes of one line: its kind and, for an item record, the
// fields matched against its kind's record pattern, spans[0, stored), in
// pattern order (fewer than the kind's count when matching stopped early).
struct pass_record {
    line_kind kind;
    int stored;
    field_span spans[line_record_fields];
};

// Tells the kind of a line as the passes take it and matches an item record.
// The line is padded and ends where a scan stops: the byte after its text is
// the CR or LF of its end (a line taken where it stands) or a NUL (one that
// stream_gets stored, with its final LF if any, which as whitespace standing
// in no tag changes nothing).
void match_line(const padded_text &line, pass_record *record);

// The next line as take_section_line takes it when the stream cannot give it
// where it stands: into line, as a padded text. 0, or -1 as take_line.
int take_padded_line(stream *layout, pass_line *line, padded_text *text);

// The next line of the section as both passes take it: the usual line where
// it stands in the stream's buffer, valid until the next read from the
// stream, any other into line. 0, or -1 when no line came.
inline int take_section_line(stream *layout, pass_line *line, padded_text *text) {
    if (stream_take_line_in_place(layout, line_buffer_size, text) == 0)
        return 0;
    return take_padded_line(layout, line, text);
}

// What a pass ends with when no line came: 0 at the end of the text (or
// after a failed read, which the error indicator tells), -1 while the
// end-of-file indicator is clear.
inline int end_of_section(const stream *layout) {
    return stream_eof(layout) ? 0 : -1;
}

// What both passes do with each line of the draw-item section, so that they
// cannot part: 1 for an item record, matched into record; 0 for a group
// marker, which is passed over; -1 for a foreign line, which ends a pass.
inline int match_section_line(const padded_text &text, pass_record *record) {
    match_line(text, record);
    if (record->kind == line_foreign)
        return -1;
    return record->kind != line_group_marker ? 1 : 0;
}

// What a pass keeps of the fields of each record kind from record to record:
// a field a record leaves unmatched takes what the same field of the latest
// earlier record of its kind in this pass gave, or what the empty text gives
// (the coordinate 0, the empty word) when there is none. Both passes keep
// them so, and so see the same fields for the same line.
struct kept_fields {
    double coordinates[line_record_fields - 1];
    char word[field_buffer_size];
    size_t word_length; // of the text in word, which a NUL ends too
};
struct pass_kept_fields {
    kept_fields kinds[3]; // indexed by record_kind
};
void clear_kept_fields(pass_kept_fields *kept);
inline void keep_word(kept_fields *k, const field_span &word) {
    // A word is a few bytes: one block holds it, whatever follows it.
    if (word.length < 16)
        std::memcpy(k->word, word.text, 16);
    else
        std::memcpy(k->word, word.text, word.length);
    k->word[word.length] = '\0';
    k->word_length = word.length;
}

// Keeps what a record matched, the coordinate fields as read(field, i) gives
// them for field i, which the record's kind puts on the X axis when i is even
// and on Y when odd, and the word unless keep_words is false (a pass that
// writes nothing needs none); the kind's fields afterwards.
template <bool keep_words, int coordinates, class coordinate_reader>
inline void keep_fields_of_kind(const pass_record &r, kept_fields *k, coordinate_reader read) {
    // Mostly every field matched: then the coordinates are read in a row
    // that the compiler lays out straight.
    if (r.stored > coordinates) {
#pragma GCC unroll 4
        for (int i = 0; i < coordinates; i++)
            k->coordinates[i] = read(r.spans[i], i);
        if (keep_words)
            keep_word(k, r.spans[coordinates]);
        return;
    }
    for (int i = 0; i < r.stored; i++)
        k->coordinates[i] = read(r.spans[i], i);
}

template <bool keep_words, class coordinate_reader>
inline kept_fields *keep_item_record(const pass_record &r, pass_kept_fields *kept, coordinate_reader read) {
    record_kind kind = record_kind_of(r.kind);
    kept_fields *k = &kept->kinds[kind];
    if (kind == record_line)
        keep_fields_of_kind<keep_words, line_record_fields - 1>(r, k, read);
    else
        keep_fields_of_kind<keep_words, point_record_fields - 1>(r, k, read);
    return k;
}

// The second pass's short way through the usual record (no whitespace before
// its fixed characters, every field matched, a plain word): its coordinates
// read and its fields kept as keep_item_record<true> keeps them, as they are
// matched. The record's kind, or -1 when the line is no usual record; such a
// line goes the general way, which then keeps every field this way kept.
int keep_plain_record(const padded_text &line, pass_kept_fields *kept);

// ---- the first pass ----------------------------------------------------------

// The coordinate a field stands for, or a bound on it that lies above
// minimum; kept for a later record that leaves the field unmatched. Most
// coordinates lie far above the running minimum, and a field's integer part
// alone shows it: such a field is not read.
double coordinate_against(const field_span &field, double minimum);

// Coordinates come in (X, Y) pairs: X, Y or XS, YS, XE, YE, each compared in
// turn with the minimum of its axis. The strict less-than leaves a minimum
// that a record repeats unchanged. Inlined, so that the two minimums stay in
// registers.
inline __attribute__((always_inline)) void lower_minimums(const kept_fields *k, record_kind record,
                                                          double *min_x, double *min_y) {
    const double *c = k->coordinates;
    int coordinates = record == record_line ? 4 : 2;
    for (int i = 0; i < coordinates; i += 2) {
        if (c[i] < *min_x)
            *min_x = c[i];
        if (c[i + 1] < *min_y)
            *min_y = c[i + 1];
    }
}

// The first pass's short way: takes the lines of the section while each is
// a usual record (no whitespace before its fixed characters), its
// coordinates read against the minimums, kept as keep_item_record keeps them
// and taken into the minimums, as the general way (match_section_line's match)
// would. 0 with the first other line in text, untouched by the short way and
// left to the general way; -1 when no line came (end_of_section tells why).
int lower_minimums_by_plain_records(stream *layout, pass_line *line, pass_kept_fields *kept, double *min_x,
                                    double *min_y, padded_text *text);

// ---- the origin -------------------------------------------------------------

// The corner a part is placed from: the smallest X and the smallest Y of the
// draw-item section, held in single precision.
struct origin {
    float x;
    float y;
};

// The first pass: reads the draw-item section to the end of the file and, on
// 0, stores the two minimums (each starting from 10000.0) in the origin.
// -1 at a foreign line, the origin then untouched.
int find_origin(stream *layout, origin *result);

#endif
