// How both passes take and match the lines of the draw-item section: the
// line rule, the tag tests, the record matchers and the field-keeping rule.
// Internal to layout reading (and its tests); layout.h is its door.
//
// Every line of the section is matched the reference way, match_line, which
// follows the record grammar step for step, unless it is a usual record:
// one whose fixed characters have no whitespace before them and whose
// coordinate fields are all there. Those the fast path matches stretch by
// stretch of fixed characters; it gives what match_line gives, and leaves
// every other line to it.
#ifndef TOVREK_LAYOUT_SECTION_H
#define TOVREK_LAYOUT_SECTION_H

#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "coordinate.h"
#include "layout.h"
#include "padded_text.h"
#include "record_shapes.h"
#include "scan.h"
#include "stream.h"
#include "words.h"

// The line buffer of a pass, padded, so that a line taken into it is a padded
// text as one taken where it stands among the stream's bytes is.
typedef padded_buffer<line_buffer_size> pass_line;

// ---- the line rule ------------------------------------------------------------------

// Takes the next line into line: the stored bytes up to the first NUL, less
// one final LF. 0, or -1 when not one byte could be read (the caller tells
// the end of the file from a failure by the stream's indicators).
int read_line(stream *layout, char line[line_buffer_size]);

// The next line of the section as both passes take it: the usual line where
// it stands in the stream's buffer, valid until the next read from the
// stream, any other into line, with its final LF, if any, left in place (a
// LF is whitespace and stands in no tag, so the tag tests and the matchers
// stop at it exactly as at the end of the text). Either way a padded text
// whose next byte is a CR, a LF or a NUL. 0, or -1 when no line came.
inline int take_section_line(stream *layout, pass_line *line, padded_text *text);

// The line the stream cannot give where it stands, into line.
int take_into_line_buffer(stream *layout, pass_line *line, padded_text *text);

inline int take_section_line(stream *layout, pass_line *line, padded_text *text) {
    if (stream_take_line_in_place(layout, line_buffer_size, text) == 0)
        return 0;
    return take_into_line_buffer(layout, line, text);
}

// ---- the tag tests, in the order they are made ----------------------------------------

struct line_class {
    line_kind kind;
    record_kind record; // for an item record
};

// The group markers first, then each record kind's tag, each compared from
// the first character.
line_class classify_line(const char *text);

// ---- matching -------------------------------------------------------------------------

// A captured field where it stands on its line: the line is padded, so the
// field is a padded text too.
typedef padded_text field_span;

// What a pass takes of one line: its class and, for an item record, the
// fields matched against its kind's pattern, spans[0, stored), in pattern
// order (the coordinates, then the word), fewer than all when matching
// stopped early.
struct matched_record {
    line_kind kind;
    record_kind record;
    int stored;
    field_span spans[max_coordinates + 1];
    size_t stop; // where matching stopped, from the line's first byte
};

// The reference way: the tag tests, then the record grammar: whitespace may
// stand before every fixed character after the tag; a coordinate field is
// the longest run of '.', '/' and digits right where it stands, and matching
// stops at an empty one; the word follows whitespace, and is every byte up to
// the next whitespace or the end of the text.
void match_line(const padded_text &line, matched_record *m);

// The field-keeping rule: of the fields a record of a kind with this shape
// matched, spans[0, stored), each coordinate is read in full into the kept
// fields of its kind, and the word kept when it matched; every other field
// keeps what it held. Inline, below.
inline void keep_fields(const record_shape &shape, const field_span *spans, int stored, kept_fields *kept);

// What a record matched by match_line, kept by that rule.
inline void keep_matched_fields(const matched_record &m, kept_fields *kept) {
    keep_fields(record_shapes[m.record], m.spans, m.stored, kept);
}

// The second pass's fast path: a usual record whose word is bytes above the
// blank, matched (as match_line would match it), then its fields kept by the
// same rule: true with its kind. false, nothing kept, for every other line.
// Inline, below.
inline bool keep_usual_record(const padded_text &line, kept_fields kinds[record_kind_count], record_kind *kind);

// The same in one scan of the line: the usual record at the start of the
// layout stream's bytes read ahead (stream_read_ahead), matched with its
// word, which the line's end (LF or CR LF) must follow at once, with a text
// shorter than a line's buffer can hold whole. Every byte of such a line
// lies above the blank but its end, so it is the line the line rule would
// take, and no text rule acts on it: its fields kept, the line passed over,
// true with its kind. false, nothing kept or passed over, for every other
// line, which the line rule then takes. Inline, below.
inline bool keep_usual_record_in_place(stream *layout, kept_fields kinds[record_kind_count], record_kind *kind);

// ---- the fast path, shared by both passes -------------------------------------------

#define fast_path_step static inline __attribute__((always_inline))

// Fields I on of a usual record of kind K at p: each stretch of fixed
// characters compared whole (no stretch holds a byte that can follow a line,
// so none matches past it), then its coordinate field, told to
// take(K, I, field) as it is matched. false at the first difference.
template <record_kind K, int I, class coordinate_taker>
fast_path_step bool match_usual_coordinates(const unsigned char *&p, coordinate_taker &take) {
    if constexpr (I == record_shapes[K].coordinates) {
        return true;
    } else {
        constexpr const fixed_stretch &fixed = fixed_before<K, I>;
        if (!same_bytes(p, fixed.text, fixed.length))
            return false;
        p += fixed.length;
        const unsigned char *start = p;
        p = scan_to_stop<coordinate_characters>(p);
        if (p == start)
            return false;
        take(K, I, field_span{reinterpret_cast<const char *>(start), static_cast<size_t>(p - start)});
        return match_usual_coordinates<K, I + 1>(p, take);
    }
}

// The word of a usual record: bytes above the blank, right after its comma,
// up to whitespace or the NUL. Whitespace before it or a control byte in it
// is left to the reference way.
fast_path_step bool match_usual_word(const unsigned char *p, field_span *word) {
    if (*p != ',')
        return false;
    const unsigned char *start = ++p;
    p = scan_to_stop<bytes_above_blank>(p);
    if (p == start || !word_ends::stops(*p))
        return false;
    *word = field_span{reinterpret_cast<const char *>(start), static_cast<size_t>(p - start)};
    return true;
}

// The usual record of kind K on line, matched as match_line matches it:
// true when every coordinate field matched (and, with with_word, the word),
// each told to take(K, I, field) as it was met; false for any other line,
// after which take may have been told some of its fields.
template <record_kind K, bool with_word, class coordinate_taker>
fast_path_step bool match_usual_record(const padded_text &line, coordinate_taker &take, field_span *word) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line.text);
    if (!match_usual_coordinates<K, 0>(p, take))
        return false;
    return !with_word || match_usual_word(p, word);
}

// The kind of a matched record, as a constant the code that takes the
// record is laid out for.
template <record_kind K>
using kind_constant = std::integral_constant<record_kind, K>;

// Tries each record kind in table order; the tags differ in their first two
// characters, so at most one can match. finish(kind_constant<K>()) is told
// the kind matched and says whether the record is taken; false when none
// was.
template <bool with_word, class coordinate_taker, class finisher, size_t... K>
fast_path_step bool match_usual_kinds(const padded_text &line, coordinate_taker &take, field_span *word,
                                  finisher &finish, std::index_sequence<K...>) {
    return ((match_usual_record<static_cast<record_kind>(K), with_word>(line, take, word) &&
             finish(kind_constant<static_cast<record_kind>(K)>())) ||
            ...);
}

// The usual record on line, whatever its kind.
template <bool with_word, class coordinate_taker, class finisher>
fast_path_step bool match_usual(const padded_text &line, coordinate_taker &take, field_span *word, finisher &finish) {
    return match_usual_kinds<with_word>(line, take, word, finish, std::make_index_sequence<record_kind_count>());
}

inline void keep_word(kept_fields *k, const field_span &word) {
    // A word is a few bytes: one block holds it, whatever follows it.
    if (word.length < text_padding)
        std::memcpy(k->word, word.text, text_padding);
    else
        std::memcpy(k->word, word.text, word.length);
    k->word[word.length] = '\0';
    k->word_length = word.length;
}

inline void keep_fields(const record_shape &shape, const field_span *spans, int stored, kept_fields *kept) {
    for (int i = 0; i < stored && i < shape.coordinates; i++)
        kept->coordinates[i] = parse_coordinate_field(spans[i]);
    if (stored > shape.coordinates)
        keep_word(kept, spans[shape.coordinates]);
}

inline bool keep_usual_record(const padded_text &line, kept_fields kinds[record_kind_count], record_kind *kind) {
    field_span spans[max_coordinates + 1];
    auto take = [&](record_kind, int i, field_span field) { spans[i] = field; };
    field_span word;
    auto finish = [&](auto matched) {
        constexpr record_kind K = decltype(matched)::value;
        constexpr int coordinates = record_shapes[K].coordinates;
        spans[coordinates] = word;
        keep_fields(record_shapes[K], spans, coordinates + 1, &kinds[K]);
        *kind = K;
        return true;
    };
    return match_usual<true>(line, take, &word, finish);
}

// The bytes of a line's end at p: 1 for a LF, 2 for a CR LF, 0 for anything
// else.
inline size_t line_end_at(const char *p) {
    if (p[0] == '\n')
        return 1;
    return p[0] == '\r' && p[1] == '\n' ? 2 : 0;
}

inline bool keep_usual_record_in_place(stream *layout, kept_fields kinds[record_kind_count], record_kind *kind) {
    padded_text window;
    if (stream_read_ahead(layout, &window) != 0)
        return false;
    field_span spans[max_coordinates + 1];
    auto take = [&](record_kind, int i, field_span field) { spans[i] = field; };
    field_span word;
    size_t taken = 0;
    auto finish = [&](auto matched) {
        constexpr record_kind K = decltype(matched)::value;
        constexpr int coordinates = record_shapes[K].coordinates;
        const char *text_end = word.text + word.length;
        size_t length = static_cast<size_t>(text_end - window.text);
        size_t end = line_end_at(text_end);
        if (end == 0 || length >= line_buffer_size - 1)
            return false;
        spans[coordinates] = word;
        keep_fields(record_shapes[K], spans, coordinates + 1, &kinds[K]);
        *kind = K;
        taken = length + end;
        return true;
    };
    if (!match_usual<true>(window, take, &word, finish))
        return false;
    stream_pass_over_line(layout, taken);
    return true;
}

// ---- the first pass, a line at a time ----------------------------------------------------

// What the first pass carries from line to line: the kept coordinates of
// each kind (as values, or as values or bounds that lie at or above every
// minimum to come, see bound.h and the lines passed over below), the
// running minimums, and for each kind the fields no record has stored yet.
struct first_pass_state {
    double coordinates[record_kind_count][max_coordinates];
    double min_x;
    double min_y;
    unsigned unstored[record_kind_count]; // bit i: field i still holds its start value 0
};

void start_first_pass(first_pass_state *s);

// The reference way for one line: matched by match_line, each matched
// coordinate read in full and kept, and every coordinate of the kind
// compared in field order with the minimum of its axis. 1 for an item
// record, 0 for a group marker, -1 for a foreign line.
int lower_minimums_by_line(const padded_text &line, first_pass_state *s);

// The fast path: takes lines of the section while each is a group marker, a
// line no minimum can fall by (below), or a usual record. A usual record is
// matched up to its last coordinate only (the pass needs nothing after it),
// each coordinate read against its axis's minimum as it is matched (a field
// whose leading digits already lie above the minimum is not read in full:
// bound.h), kept and taken into the minimums once all matched. The same
// minimums as lower_minimums_by_line would give, and kept coordinates that
// compare with them as its do. 0 with the first other line in text, for the
// reference way; -1 when no line came.
//
// The lines no minimum can fall by are passed over once their tag shows
// them item records, every line being vetted by its tag alone. Once both
// minimums lie below 1, a record of a kind whose every field has been stored
// once lowers neither if no '=' on the line is followed by '.', '/' or '0':
//   - A coordinate is never negative, and one below 1 begins with '.', '/'
//     or '0' (any other first character gives at least 1). Every matched
//     coordinate field begins right after its '=' (a blank after it stops
//     matching), so no matched field of such a line lies below 1, nor
//     below either minimum.
//   - A field the record leaves unmatched keeps the value of the same field
//     of the latest earlier record of its kind. Once stored, that value was
//     compared with the minimum of its axis and so lies at or above it, or,
//     from a line passed over, lies at 1 or above; the minimum only falls,
//     so it stays at or above it. (The value kept here may be an older one
//     for the same reason: it too lies at or above the minimum, so every
//     comparison to come gives what the true value would.) Before a field
//     has been stored its value is 0, which may lower a minimum: records of
//     a kind with a field unstored always take the full way.
// The rule reads the line as the matchers read it, after the text rules, so
// a line with a CR, a NUL or an end mark in it, or a piece of a long line,
// is judged by the same text the matchers would see.
int lower_minimums_by_usual_records(stream *layout, pass_line *line, first_pass_state *s, padded_text *text);

#endif
