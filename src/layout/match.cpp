// The record matcher: the reference way, which follows the record grammar
// step for step from a kind's shape (the passes' fast path is in
// section.h), the account of a line for tovrek-check, and the keeping of
// what a record matched.
#include <cstring>

#include "coordinate.h"
#include "section.h"

namespace {

// Exactly these six: blank, and tab, LF, VT, FF, CR, which lie together in
// code order. Bytes 0x80 to 0xFF are never whitespace.
bool is_whitespace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text being matched: p the next character, end the end of the text.
struct match_state {
    const unsigned char *p;
    const unsigned char *end;
};

// A fixed character: whitespace before it is passed over, then it must be
// the next character of the text.
bool match_fixed_character(match_state *m, char fixed) {
    while (m->p != m->end && is_whitespace(*m->p))
        m->p++;
    if (m->p == m->end || *m->p != static_cast<unsigned char>(fixed))
        return false;
    m->p++;
    return true;
}

bool match_fixed_characters(match_state *m, const char *fixed) {
    for (; *fixed != '\0'; fixed++)
        if (!match_fixed_character(m, *fixed))
            return false;
    return true;
}

// A coordinate field: no whitespace is passed over; the longest run of
// coordinate characters right here, not empty. The character that ended it
// stays for the next element. The byte after the text (a CR, LF or NUL)
// ends every run.
bool match_coordinate_field(match_state *m, field_span *field) {
    const unsigned char *start = m->p;
    m->p = scan_to_stop<coordinate_characters>(m->p);
    if (m->p == start)
        return false;
    *field = field_span{reinterpret_cast<const char *>(start), static_cast<size_t>(m->p - start)};
    return true;
}

// The attribute word: whitespace passed over, then every character up to the
// next whitespace or the end of the text, at least one.
bool match_word(match_state *m, field_span *word) {
    while (m->p != m->end && is_whitespace(*m->p))
        m->p++;
    if (m->p == m->end)
        return false;
    const unsigned char *start = m->p;
    m->p = scan_to_stop<word_ends>(m->p);
    *word = field_span{reinterpret_cast<const char *>(start), static_cast<size_t>(m->p - start)};
    return true;
}

// The record's pattern, element by element; the rest of the text after the
// word is not examined. The count of fields stored.
int match_fields(match_state *m, const record_shape &shape, field_span spans[max_coordinates + 1]) {
    // The tag matches again: the tag test found it where matching starts.
    if (!match_fixed_characters(m, shape.tag))
        return 0;
    for (int i = 0; i < shape.coordinates; i++) {
        if ((i > 0 && !match_fixed_character(m, ',')) || !match_fixed_characters(m, shape.names[i]) ||
            !match_fixed_character(m, '=') || !match_coordinate_field(m, &spans[i]))
            return i;
    }
    if (!match_fixed_character(m, ',') || !match_word(m, &spans[shape.coordinates]))
        return shape.coordinates;
    return shape.coordinates + 1;
}

// The count of fields stored; *stop where matching stopped.
int match_record(const padded_text &line, record_kind kind, field_span spans[max_coordinates + 1],
                 size_t *stop) {
    const record_shape &shape = record_shapes[kind];
    const unsigned char *start = reinterpret_cast<const unsigned char *>(line.text);
    match_state m = {start, start + line.length};
    int stored = match_fields(&m, shape, spans);
    *stop = static_cast<size_t>(m.p - start);
    return stored;
}

} // namespace

void match_line(const padded_text &line, matched_record *m) {
    line_class c = classify_line(line.text);
    m->kind = c.kind;
    m->record = c.record;
    m->stop = 0;
    m->stored = c.kind == line_item_record ? match_record(line, c.record, m->spans, &m->stop) : 0;
}

void account_for_line(const padded_text &line, line_account *account) {
    matched_record m;
    match_line(line, &m);
    *account = {m.kind, m.record, m.stored, m.stop};
}

void clear_kept_fields(kept_fields kinds[record_kind_count]) {
    for (int k = 0; k < record_kind_count; k++) {
        for (double &c : kinds[k].coordinates)
            c = 0.0;
        kinds[k].word[0] = '\0';
        kinds[k].word_length = 0;
    }
}

void keep_line_fields(const padded_text &line, kept_fields kinds[record_kind_count], line_account *account) {
    matched_record m;
    match_line(line, &m);
    *account = {m.kind, m.record, m.stored, m.stop};
    if (m.kind == line_item_record)
        keep_matched_fields(m, &kinds[m.record]);
}
