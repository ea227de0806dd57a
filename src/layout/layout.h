// Layout reading: the lines of a layout file, the draw-item section that the
// part is made from, the item records in it, and the first pass over them,
// which finds the origin and vets every line before anything is written.
// Nothing here writes or prints; each operation returns 0 or -1.
#ifndef TOVREK_LAYOUT_LAYOUT_H
#define TOVREK_LAYOUT_LAYOUT_H

#include <cstddef>

#include "stream.h"

enum {
    // One read stores at most 1023 bytes of a line and its NUL; longer lines
    // come in pieces, each tested as a line of its own.
    line_buffer_size = 1024,
    // A field is captured from one line, so it always fits a line's buffer.
    field_buffer_size = 1024,
    // The line buffer of a pass: a line's bytes and 16 more, never written,
    // so that a field in it can be read a word or a block at a time, as it
    // can among the bytes read ahead (stream_ahead_zeros).
    pass_line_size = line_buffer_size + 16,
};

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

typedef char field_buffer[field_buffer_size];

// The field buffers of one pass: one set per record kind, so that a field a
// record leaves unmatched keeps the text of the same field of the latest
// earlier record of its kind in this pass. Both passes start from empty text,
// so they always see the same fields for the same line.
struct pass_fields {
    field_buffer flsh[point_record_fields];
    field_buffer land[point_record_fields];
    field_buffer line[line_record_fields];
};

// Every field buffer set to the empty text (which reads as the coordinate 0).
void clear_pass_fields(pass_fields *fields);
// The buffers of one kind, in pattern order.
field_buffer *fields_of_kind(pass_fields *fields, record_kind kind);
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

// Matches an item record's text against its kind's record pattern, stores the
// captured fields in pattern order and returns how many it stored (fewer than
// the kind's count when matching stopped early; the rest keep their text).
int scan_item_record(const char *text, record_kind kind, field_buffer *fields);

// The same matching, leaving each captured field where it stands in the text:
// spans[0, result) are the fields matched, in pattern order.
struct field_span {
    const char *text;
    size_t length;
};
int match_item_record(const char *text, record_kind kind, field_span spans[line_record_fields]);
// The same matching for a text at the start of a full line buffer (as read_line
// leaves it), which may read the buffer's bytes past the text's NUL, a word at
// a time; they never change the result.
int match_line_record(const char line[line_buffer_size], record_kind kind,
                      field_span spans[line_record_fields]);

// What a pass takes of one line: its kind and, for an item record, the
// fields matched, as take_line and match_line_record would give them. They
// stand in the stream's buffer or in the pass's line buffer, and are valid
// until the next read from the stream.
struct pass_record {
    line_kind kind;
    int stored;
    field_span spans[line_record_fields];
    // next_item_record's view of the bytes read ahead, from the end of the
    // lines it has taken from them, and how many of those bytes it has taken
    // that the stream has not yet passed over.
    stream_ahead ahead;
    size_t taken_ahead;
};
// The usual record is matched where it stands among the bytes read ahead,
// every other line is taken into line first. 0, or -1 as take_line.
int take_pass_record(stream *layout, char line[line_buffer_size], pass_record *record);
// The usual record where it stands among bytes laid out as a stream's read
// ahead (ahead.text on, 16 NULs after ahead.readable_end): its kind, fields
// and stored count in record, and the length of its line with the LF or CR
// LF end; 0, record then meaningless, for any line that must be taken the
// long way.
size_t take_record_in_place(const stream_ahead &ahead, pass_record *record);

// What both passes do with the lines of the draw-item section, so that they
// cannot part: group markers passed over, a foreign line refused. 1 with the
// next item record in record; 0 at the end of the text (or after a failed
// read, which the error indicator tells); -1 at a foreign line, or when no
// line came while the end-of-file indicator is clear.
// A pass starts from a zeroed record (pass_record r = {}) and hands the same
// one to every call. The usual records are taken where they stand, and the
// stream passes over them only when the pass needs it again (for a line taken
// the long way, or at the end): until a call gives 0 or -1 the stream may
// stand before records already given, so a pass uses it for nothing else.
int next_item_record(stream *layout, char line[line_buffer_size], pass_record *record);

// What a pass keeps of the fields of one record kind from record to record: a
// field a record leaves unmatched takes the value of the same field of the
// latest earlier record of its kind in this pass, or of the empty text (the
// coordinate 0, the empty word) when there is none. Coordinates are kept as
// their values, which parse_coordinate_field makes the same from the same
// text.
struct kept_fields {
    double coordinates[line_record_fields - 1];
    char word[field_buffer_size];
    size_t word_length; // of the text in word, which a NUL ends too
};
struct pass_kept_fields {
    kept_fields kinds[3]; // indexed by record_kind
};
void clear_kept_fields(pass_kept_fields *kept);
// Keeps what a record matched, spans[0, stored); the kind's fields afterwards.
// The spans stand among the bytes read ahead or in a pass's line buffer
// (pass_line_size), so the 16 bytes from a field's start may be read, and,
// since the record's tag and the field's name stand before each coordinate
// field on its line, the seven before it (parse_coordinate_field).
kept_fields *keep_item_record(const field_span spans[], int stored, record_kind kind, pass_kept_fields *kept);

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
