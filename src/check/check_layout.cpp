// A layout as tovrek takes it: the verdict from the first pass itself, then
// a walk over the same lines that tells where a refusal stands and what the
// passes make of each record that differs from what its text seems to say.
#include <cstring>

#include "check_internal.h"
#include "check_messages.h"
#include "coordinate.h"
#include "layout.h"
#include "run.h"

namespace {

// Where the walk stands: the line (from 1) and the bytes of it before the
// piece in hand, a line over 1023 bytes coming in pieces.
struct walk_place {
    int64_t line;
    int64_t before;
};

place_text place_of(const walk_place &at, size_t offset) {
    return {decimal(at.line), decimal(at.before + static_cast<int64_t>(offset) + 1)};
}

// One piece as both passes read it: stored bytes (a NUL among them ends
// the text the passes see), the text up to the NUL or the end.
struct piece {
    padded_buffer<line_buffer_size> buffer;
    int stored;
    padded_text text;
};

// The walk's one piece, held here and not on the stack.
piece walk_piece;

bool read_piece(stream *s, piece *p) {
    if (stream_gets_counted(p->buffer.bytes, line_buffer_size, s, &p->stored) == nullptr)
        return false;
    p->text = {p->buffer.bytes, std::strlen(p->buffer.bytes)};
    return true;
}

bool ends_its_line(const piece &p) {
    return p.stored > 0 && p.buffer.bytes[p.stored - 1] == '\n';
}

void step_past(walk_place *at, const piece &p) {
    if (ends_its_line(p)) {
        at->line++;
        at->before = 0;
    } else {
        at->before += p.stored;
    }
}

// What the section held, and for each field of each kind the line of the
// latest record that stored it (0: none yet), as the passes keep them.
struct section_tally {
    int64_t records[record_kind_count];
    int64_t groups;
    int64_t field_line[record_kind_count][max_coordinates];
    int64_t word_line[record_kind_count];
};

void note_piece_bytes(check_report *r, const walk_place &at, const piece &p) {
    if (static_cast<size_t>(p.stored) > p.text.length) {
        place_text where = place_of(at, p.text.length);
        report_line(r, check_noted, check_nul_hides, r->path, where.line.text, where.column.text);
    }
    if (!ends_its_line(p) && p.stored == line_buffer_size - 1) {
        place_text where = place_of(at, static_cast<size_t>(p.stored));
        report_line(r, check_noted, check_line_cut, r->path, where.line.text, where.column.text);
    }
}

// Where matching stopped, at the latest the end of the line: whitespace
// before a fixed character is passed over, the line's LF too.
size_t stop_of(const piece &p, const line_account &a) {
    size_t length = p.text.length;
    if (length > 0 && p.text.text[length - 1] == '\n')
        length--;
    return a.stop < length ? a.stop : length;
}

// Where a record's pattern stopped, told by the byte it stopped at.
void note_stop(check_report *r, const walk_place &at, const piece &p, const line_account &a) {
    place_text where = place_of(at, stop_of(p, a));
    char stop = a.stop < p.text.length ? p.text.text[a.stop] : '\0';
    if (stop == '-')
        report_line(r, check_noted, check_minus_ends_field, r->path, where.line.text, where.column.text);
    else if (stop == 'e' || stop == 'E')
        report_line(r, check_noted, check_exponent_ends_field, r->path, where.line.text, where.column.text);
    else
        report_line(r, check_noted, check_pattern_stops, r->path, where.line.text, where.column.text,
                    record_shapes[a.record].tag);
}

// The fields a record left unmatched, each with where its value comes from.
void note_carried_fields(check_report *r, const walk_place &at, const piece &p, const line_account &a,
                         section_tally *t) {
    const record_shape &shape = record_shapes[a.record];
    place_text where = place_of(at, stop_of(p, a));
    for (int i = a.stored; i < shape.coordinates; i++) {
        int64_t from = t->field_line[a.record][i];
        if (from > 0)
            report_line(r, check_noted, check_field_carried, r->path, where.line.text, where.column.text,
                        shape.names[i], decimal(from).text, shape.tag);
        else
            report_line(r, check_noted, check_field_zero, r->path, where.line.text, where.column.text,
                        shape.names[i], shape.tag);
    }
    if (a.stored <= shape.coordinates) {
        int64_t from = t->word_line[a.record];
        if (from > 0)
            report_line(r, check_noted, check_word_carried, r->path, where.line.text, where.column.text,
                        decimal(from).text, shape.tag);
        else
            report_line(r, check_noted, check_word_empty, r->path, where.line.text, where.column.text,
                        shape.tag);
    }
}

void tally_record(check_report *r, const walk_place &at, const piece &p, const line_account &a,
                  section_tally *t) {
    const record_shape &shape = record_shapes[a.record];
    t->records[a.record]++;
    if (a.stored <= shape.coordinates) {
        note_stop(r, at, p, a);
        note_carried_fields(r, at, p, a, t);
    }
    for (int i = 0; i < a.stored && i < shape.coordinates; i++)
        t->field_line[a.record][i] = at.line;
    if (a.stored > shape.coordinates)
        t->word_line[a.record] = at.line;
}

// An end mark before the last byte hides what follows it, unless that is
// only more end marks (a DOS editor's padding). A text that an end mark
// ended stands just past the mark.
void note_hidden_end(check_report *r, stream *s, const walk_place &at) {
    int64_t text_end = stream_tell(s);
    stream_end end;
    if (text_end < 0 || stream_find_end(s, &end) != 0 || text_end >= end.length)
        return;
    bool padding = text_end - 1 == end.logical_end;
    for (size_t i = 0; padding && i < end.tail_length; i++)
        padding = end.tail[i] == 0x1A;
    if (padding)
        return;
    place_text where = place_of(at, 0);
    report_line(r, check_noted, check_end_mark_hides, r->path, where.line.text, where.column.text,
                decimal(end.length - text_end).text);
}

// The walk from the first byte: to the line that opens the section, then
// each line of it. false at a foreign line (reported), true at the end.
bool walk_layout(check_report *r, stream *s, section_tally *t, walk_place *at) {
    piece &p = walk_piece;
    bool in_section = false;
    while (read_piece(s, &p)) {
        if (!in_section) {
            in_section = opens_draw_items(p.text.text);
            step_past(at, p);
            continue;
        }
        note_piece_bytes(r, *at, p);
        line_account a;
        account_for_line(p.text, &a);
        if (a.kind == line_foreign) {
            place_text where = place_of(*at, 0);
            report_line(r, check_failed, check_foreign_line, r->path, where.line.text, where.column.text);
            return false;
        }
        if (a.kind == line_group_marker)
            t->groups++;
        else
            tally_record(r, *at, p, a, t);
        step_past(at, p);
    }
    if (!in_section) {
        place_text where = place_of(*at, 0);
        report_line(r, check_failed, check_no_section, r->path, where.line.text);
        return false;
    }
    return true;
}

// The part name, as the library argument ${layout%.pcb}.lib gives it and
// as the layout's file name given as the name argument does.
void report_part_names(check_report *r) {
    static char library_argument[part_name_size + 8];
    size_t length = std::strlen(r->path);
    if (length >= 4 && std::strcmp(r->path + length - 4, ".pcb") == 0)
        length -= 4;
    if (length > part_name_size - 1)
        length = part_name_size - 1;
    std::memcpy(library_argument, r->path, length);
    std::memcpy(library_argument + length, ".lib", 5);
    static char from_library[part_name_size], from_file_name[part_name_size];
    take_part_name(library_argument, from_library);
    const char *base = r->path;
    for (const char *c = r->path; *c != '\0'; c++)
        if (*c == '/' || *c == '\\')
            base = c + 1;
    take_part_name(base, from_file_name);
    report_line(r, check_clean, check_part_names, r->path, from_library, from_file_name);
}

void report_taken(check_report *r, const origin &at, const section_tally &t) {
    char x[coordinate_text_size], y[coordinate_text_size];
    format_coordinate(at.x, x);
    format_coordinate(at.y, y);
    report_line(r, check_clean, check_taken, r->path, x, y);
    report_line(r, check_clean, check_counts, r->path, decimal(t.records[record_flsh]).text,
                decimal(t.records[record_land]).text, decimal(t.records[record_line]).text,
                decimal(t.groups).text);
    report_part_names(r);
    int64_t records = t.records[record_flsh] + t.records[record_land] + t.records[record_line];
    // An axis no coordinate lowered keeps the start value of its minimum.
    if (records > 0 && at.x == 10000.0f)
        report_line(r, check_noted, check_axis_shifted, r->path, "X");
    if (records > 0 && at.y == 10000.0f)
        report_line(r, check_noted, check_axis_shifted, r->path, "Y");
}

} // namespace

check_verdict check_layout(check_report *r, stream *s) {
    // The verdict is the first pass's, taken as tovrek takes it.
    origin at = {0, 0};
    bool taken = seek_draw_items(s) == 0 && find_origin(s, &at) == 0;
    if (stream_error(s) || stream_rewind(s) != 0) {
        report_line(r, check_failed, check_cannot_read, r->path);
        return r->verdict;
    }
    static section_tally t;
    t = section_tally{};
    walk_place place = {1, 0};
    bool whole = walk_layout(r, s, &t, &place);
    if (stream_error(s)) {
        report_line(r, check_failed, check_cannot_read, r->path);
        return r->verdict;
    }
    if (whole)
        note_hidden_end(r, s, place);
    if (taken)
        report_taken(r, at, t);
    else if (whole)
        report_line(r, check_failed, check_refused, r->path);
    return r->verdict;
}
