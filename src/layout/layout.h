// Layout reading: the draw-item section of a layout file, the first pass
// over it, which finds the origin and vets every line before anything is
// written, and the reading of the second pass, one item record at a time.
// Nothing here writes or prints; each operation returns 0 or -1 (or says what
// it found).
#ifndef TOVREK_LAYOUT_LAYOUT_H
#define TOVREK_LAYOUT_LAYOUT_H

#include <cstddef>

#include "padded_text.h"
#include "record_shapes.h"
#include "stream.h"

enum {
    // One read stores at most 1023 bytes of a line and its NUL; longer lines
    // come in pieces, each tested as a line of its own.
    line_buffer_size = 1024,
    // A field is captured from one line, so it always fits a line's buffer.
    field_buffer_size = 1024,
};

// Reads up to and including the line that opens the draw-item section (the
// first that begins with "[DrawItems]"). 0, or -1 when the text ended (or a
// read failed) first.
int seek_draw_items(stream *layout);

// The corner a part is placed from: the smallest X and the smallest Y of the
// draw-item section, each starting from 10000.0, held in single precision.
struct origin {
    float x;
    float y;
};

// The first pass: reads the draw-item section to the end of the file and, on
// 0, stores the two minimums in the origin. -1 at a foreign line (one that
// is neither a group marker nor an item record), and when no line came while
// the end-of-file indicator is clear; the origin is then untouched.
int find_origin(stream *layout, origin *result);

// What a pass keeps of the fields of a record kind from record to record: a
// field that a record leaves unmatched (its match stopped before it) takes
// what the same field of the latest earlier record of its kind in this pass
// gave, or what the empty text gives (the coordinate 0, the empty word) when
// there is none. Both passes keep them so, and so see the same fields for
// the same line.
struct kept_fields {
    double coordinates[max_coordinates];
    char word[field_buffer_size];
    size_t word_length; // of the text in word, which a NUL ends too
};

// The second pass's reading: the item records of the section in file order,
// each with its fields kept by the rule above.
struct item_reader {
    stream *layout;
    padded_buffer<line_buffer_size> line;
    kept_fields kinds[record_kind_count];
};

// Begins reading the section where the layout stream stands.
void start_items(item_reader *reader, stream *layout);

// The next item record: 1 with its kind, and its fields in
// reader->kinds[*kind]; 0 at the end of the section (the end of the text, or
// a failed read, which the stream's error indicator tells); -1 at a foreign
// line, or when no line came while the end-of-file indicator is clear.
int next_item(item_reader *reader, record_kind *kind);

// ---- where and why, for a program that tells what the passes make of a layout ----

// What the passes make of a line of the section, by its tag.
enum line_kind {
    line_item_record,  // begins with the tag of a record kind
    line_group_marker, // "GROUP:" or "ENDGR:": passed over
    line_foreign,      // anything else, an empty line included: ends a pass with -1
};

// 1 when the text begins with the 11 characters "[DrawItems]": the line
// seek_draw_items stops after.
int opens_draw_items(const char *text);

// One line of the section as both passes take it (a line read by
// stream_gets into a buffer of line_buffer_size, padded, its LF left in
// place): its kind and, for an item record, the count of fields its pattern
// matched (the coordinates in order, then the word) and the offset where
// matching stopped. The fields from stored on keep what the same field of
// the latest earlier record of the kind gave (kept_fields above).
struct line_account {
    line_kind kind;
    record_kind record; // for an item record
    int stored;
    size_t stop;
};
void account_for_line(const padded_text &line, line_account *account);

// The same account, and for an item record its fields kept in
// kinds[account->record] by the rule of kept_fields, as the second pass keeps
// them: a reader of item lines one at a time (a library's, whose parts hold
// the same records) sees the values tovrek would.
void keep_line_fields(const padded_text &line, kept_fields kinds[record_kind_count], line_account *account);
// The kept fields as a pass begins: every coordinate 0, every word empty.
void clear_kept_fields(kept_fields kinds[record_kind_count]);

#endif
