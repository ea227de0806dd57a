// The record grammar: each kind's record pattern and the matcher that
// captures coordinate fields and the attribute word from a record's text.
#include <cstdint>
#include <cstring>

#include "bound.h"
#include "coordinate.h"
#include "layout.h"
#include "scan.h"

// The three record patterns, as written in the layout program's own terms:
//   "FLSH:X=%[.-0123456789],Y=%[.-0123456789],%s"
//   "LAND:X=%[.-0123456789],Y=%[.-0123456789],%s"
//   "LINE:XS=%[.-0123456789],YS=%[.-0123456789],XE=%[.-0123456789],YE=%[.-0123456789],%s"
// "%[.-0123456789]" is a coordinate field and "%s" the attribute word; every
// other character is a fixed character. Here each field is one code byte, so
// that matching walks the pattern without parsing it again for every record.
static const char coordinate_field = '\x01';
static const char attribute_word = '\x02';
static constexpr char flsh_pattern[] = "FLSH:X=\x01,Y=\x01,\x02";
static constexpr char land_pattern[] = "LAND:X=\x01,Y=\x01,\x02";
static constexpr char line_pattern[] = "LINE:XS=\x01,YS=\x01,XE=\x01,YE=\x01,\x02";

// Exactly these six: blank, and tab, LF, VT, FF, CR, which lie together in
// code order. Bytes 0x80 to 0xFF are never whitespace.
static bool is_whitespace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static const unsigned char *skip_whitespace(const unsigned char *p, const unsigned char *end) {
    while (p != end && is_whitespace(*p))
        p++;
    return p;
}

// The small steps taken for every field: inlined, so that the compiler keeps
// a match in registers.
#define scan_step static inline __attribute__((always_inline))

scan_step const unsigned char *coordinate_run_end(const unsigned char *p) {
    return scan_to_stop<coordinate_characters>(p);
}

// The first byte at p or after it that is whitespace or the NUL.
static const unsigned char *word_end(const unsigned char *p) {
    return scan_to_stop<word_ends>(p);
}

// One matcher per pattern, so that the compiler lays the pattern out as
// straight code: the same steps, without looking the elements up. The runs
// stop at the byte after the line, and only whitespace could be skipped past
// it.
template <const char *pattern, size_t size>
static int match_pattern(const padded_text &line, field_span spans[line_record_fields]) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(line.text);
    const unsigned char *end = p + line.length;
    int stored = 0;
#pragma GCC unroll 64
    for (size_t e = 0; e + 1 < size; e++) {
        const char *element = pattern + e;
        if (*element == coordinate_field) {
            const unsigned char *start = p;
            p = coordinate_run_end(p);
            if (p == start)
                return stored;
            spans[stored].text = reinterpret_cast<const char *>(start);
            spans[stored].length = static_cast<size_t>(p - start);
            stored++;
        } else if (*element == attribute_word) {
            p = skip_whitespace(p, end);
            if (p == end)
                return stored;
            const unsigned char *start = p;
            p = word_end(p);
            spans[stored].text = reinterpret_cast<const char *>(start);
            spans[stored].length = static_cast<size_t>(p - start);
            return stored + 1; // the rest of the text is not examined
        } else {
            // Whitespace may stand before a fixed character; mostly none does.
            if (*p != static_cast<unsigned char>(*element)) {
                p = skip_whitespace(p, end);
                if (*p != static_cast<unsigned char>(*element))
                    return stored;
            }
            p++;
        }
    }
    return stored;
}

static int match_kind(const padded_text &line, record_kind kind, field_span spans[line_record_fields]) {
    switch (kind) {
    case record_flsh:
        return match_pattern<flsh_pattern, sizeof flsh_pattern>(line, spans);
    case record_land:
        return match_pattern<land_pattern, sizeof land_pattern>(line, spans);
    case record_line:
        break;
    }
    return match_pattern<line_pattern, sizeof line_pattern>(line, spans);
}

// The usual record, without whitespace before its fixed characters, taken
// on a short way: each stretch of fixed characters is compared whole (no
// stretch holds a byte that can follow a line, so none matches past it), and
// the fields are the pattern's. Anything else (whitespace, an empty field, a
// control byte in the word) is left to match_pattern, which takes every step
// that this way takes, so both give the same result.
struct plain_match {
    const unsigned char *p;
};

template <size_t size>
scan_step bool take_fixed(plain_match *m, const char (&fixed)[size]) {
    const size_t n = size - 1;
    if (std::memcmp(m->p, fixed, n) != 0)
        return false;
    m->p += n;
    return true;
}

scan_step bool take_coordinate_span(plain_match *m, field_span *field) {
    const unsigned char *start = m->p;
    m->p = coordinate_run_end(start);
    if (m->p == start)
        return false;
    field->text = reinterpret_cast<const char *>(start);
    field->length = static_cast<size_t>(m->p - start);
    return true;
}

// The plain word: bytes above the blank, right after its comma, up to
// whitespace or the NUL. Whitespace before it or a control byte in it is left
// to the general matcher.
scan_step bool take_word_span(plain_match *m, field_span *word) {
    const unsigned char *start = m->p;
    m->p = scan_to_stop<bytes_above_blank>(start);
    if (m->p == start || (*m->p != '\0' && !is_whitespace(*m->p)))
        return false;
    word->text = reinterpret_cast<const char *>(start);
    word->length = static_cast<size_t>(m->p - start);
    return true;
}

scan_step double read_against(const field_span &field, double minimum) {
    double bound;
    if (coordinate_lies_above(field, minimum, &bound))
        return bound;
    return parse_coordinate_field(field);
}

double coordinate_against(const field_span &field, double minimum) {
    return read_against(field, minimum);
}

// A coordinate of a plain record read against the minimum of its axis where
// it is matched, so that its span is never stored.
scan_step bool take_coordinate_against(plain_match *m, double minimum, double *value) {
    field_span field;
    if (!take_coordinate_span(m, &field))
        return false;
    *value = read_against(field, minimum);
    return true;
}

// The first pass's short way through the usual record: matched as
// the general way matches it, but only up to its last coordinate, as that
// pass needs nothing after it (a record is of its kind whatever follows, and
// the word it would capture is never used there), and with each coordinate
// read against its axis's minimum as it is met. The coordinates are kept and
// taken into the minimums only once all of them matched; any other line is
// left, untouched, to the general way.
scan_step bool lower_minimums_by_plain_record(const padded_text &line, pass_kept_fields *kept, double *min_x,
                                             double *min_y) {
    plain_match m = {reinterpret_cast<const unsigned char *>(line.text)};
    double c[line_record_fields - 1];
    kept_fields *k;
    if (take_fixed(&m, "LINE:XS=")) {
        if (!(take_coordinate_against(&m, *min_x, &c[0]) && take_fixed(&m, ",YS=") &&
              take_coordinate_against(&m, *min_y, &c[1]) && take_fixed(&m, ",XE=") &&
              take_coordinate_against(&m, *min_x, &c[2]) && take_fixed(&m, ",YE=") &&
              take_coordinate_against(&m, *min_y, &c[3])))
            return false;
        k = &kept->kinds[record_line];
        for (int i = 0; i < line_record_fields - 1; i++)
            k->coordinates[i] = c[i];
        lower_minimums(k, record_line, min_x, min_y);
        return true;
    }
    record_kind kind;
    if (take_fixed(&m, "FLSH:X="))
        kind = record_flsh;
    else if (take_fixed(&m, "LAND:X="))
        kind = record_land;
    else
        return false;
    if (!(take_coordinate_against(&m, *min_x, &c[0]) && take_fixed(&m, ",Y=") &&
          take_coordinate_against(&m, *min_y, &c[1])))
        return false;
    k = &kept->kinds[kind];
    k->coordinates[0] = c[0];
    k->coordinates[1] = c[1];
    lower_minimums(k, kind, min_x, min_y);
    return true;
}

// A coordinate of a plain record read in full where it is matched, straight
// into the field it is kept in.
scan_step bool take_kept_coordinate(plain_match *m, double *kept) {
    field_span field;
    if (!take_coordinate_span(m, &field))
        return false;
    *kept = parse_coordinate_field(field);
    return true;
}

// The fields after a plain record's tag and first field name, each read and
// kept as it is matched. A record that stops matching here leaves some fields
// kept early, but only fields that the general way matches too, from the
// same bytes, and keeps the same way: it takes every step this way takes.
scan_step bool keep_plain_point_fields(plain_match m, kept_fields *k) {
    field_span word;
    if (!(take_kept_coordinate(&m, &k->coordinates[0]) && take_fixed(&m, ",Y=") &&
          take_kept_coordinate(&m, &k->coordinates[1]) && take_fixed(&m, ",") && take_word_span(&m, &word)))
        return false;
    keep_word(k, word);
    return true;
}

scan_step bool keep_plain_line_fields(plain_match m, kept_fields *k) {
    field_span word;
    if (!(take_kept_coordinate(&m, &k->coordinates[0]) && take_fixed(&m, ",YS=") &&
          take_kept_coordinate(&m, &k->coordinates[1]) && take_fixed(&m, ",XE=") &&
          take_kept_coordinate(&m, &k->coordinates[2]) && take_fixed(&m, ",YE=") &&
          take_kept_coordinate(&m, &k->coordinates[3]) && take_fixed(&m, ",") && take_word_span(&m, &word)))
        return false;
    keep_word(k, word);
    return true;
}

int keep_plain_record(const padded_text &line, pass_kept_fields *kept) {
    plain_match m = {reinterpret_cast<const unsigned char *>(line.text)};
    if (take_fixed(&m, "LINE:XS="))
        return keep_plain_line_fields(m, &kept->kinds[record_line]) ? record_line : -1;
    if (take_fixed(&m, "FLSH:X="))
        return keep_plain_point_fields(m, &kept->kinds[record_flsh]) ? record_flsh : -1;
    if (take_fixed(&m, "LAND:X="))
        return keep_plain_point_fields(m, &kept->kinds[record_land]) ? record_land : -1;
    return -1;
}

int lower_minimums_by_plain_records(stream *layout, pass_line *line, pass_kept_fields *kept, double *min_x,
                                    double *min_y, padded_text *text) {
    // The minimums are locals in the loop, so that they stay in registers.
    double x = *min_x, y = *min_y;
    int result;
    for (;;) {
        if (take_section_line(layout, line, text) != 0) {
            result = -1;
            break;
        }
        if (!lower_minimums_by_plain_record(*text, kept, &x, &y)) {
            result = 0;
            break;
        }
    }
    *min_x = x;
    *min_y = y;
    return result;
}

void match_line(const padded_text &line, pass_record *record) {
    record->kind = classify_line(line.text);
    record->stored = 0;
    if (record->kind != line_group_marker && record->kind != line_foreign)
        record->stored = match_kind(line, record_kind_of(record->kind), record->spans);
}

int take_padded_line(stream *layout, pass_line *line, padded_text *text) {
    if (take_line(layout, line->bytes) != 0)
        return -1;
    // A NUL read from the file ends the text there.
    text->text = line->bytes;
    text->length = std::strlen(line->bytes);
    return 0;
}

void clear_kept_fields(pass_kept_fields *kept) {
    for (kept_fields &k : kept->kinds) {
        for (double &c : k.coordinates)
            c = 0.0;
        k.word[0] = '\0';
        k.word_length = 0;
    }
}
