// A library as tovrek leaves it: its parts, each a GROUP line, item lines
// and an ENDGR line; the names that stand twice; what is no library line;
// and its end mark, which an append cuts.
#include <cstring>

#include "check_internal.h"
#include "journal.h"
#include "check_messages.h"
#include "layout.h"
#include "library.h"
#include "library_walk.h"
#include "record_shapes.h"
#include "run.h"

namespace {

// The names seen so far, by two independent 64-bit hashes of their bytes,
// in a fixed table: a library of more parts than it holds is compared over
// its first ones.
enum { name_table_size = 1 << 16 };
struct name_entry {
    uint64_t a, b;
    int64_t line; // 0: free
};

struct name_hashes {
    uint64_t a, b;
};

name_hashes hash_name(const char *name, size_t length) {
    uint64_t a = 14695981039346656037ull, b = 5381;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        a = (a ^ c) * 1099511628211ull;
        b = b * 33 + c;
    }
    return {a, b ^ (length * 0x9E3779B97F4A7C15ull)};
}

// The line the name stood on before, or 0, after which it is recorded.
int64_t earlier_line_of(name_entry *table, int64_t *used, const char *name, size_t length, int64_t line) {
    name_hashes h = hash_name(name, length);
    size_t at = static_cast<size_t>(h.a) & (name_table_size - 1);
    for (;;) {
        name_entry &e = table[at];
        if (e.line == 0) {
            if (*used < name_table_size - 1) {
                e = {h.a, h.b, line};
                (*used)++;
            }
            return 0;
        }
        if (e.a == h.a && e.b == h.b)
            return e.line;
        at = (at + 1) & (name_table_size - 1);
    }
}

struct open_part {
    bool open;
    int64_t first_line;
    int64_t items;
    char name[part_name_size];
};

struct library_tally {
    open_part part;
    int64_t parts;
    name_entry names[name_table_size];
    int64_t names_used;
};

void report_torn(check_report *r, const open_part &p) {
    report_line(r, check_failed, check_part_without_end, r->path, decimal(p.first_line).text, p.name);
}

void begin_part(check_report *r, library_tally *t, const char *line, int64_t number) {
    if (t->part.open)
        report_torn(r, t->part);
    const char *name = line + std::strlen(group_markers[0]);
    size_t length = std::strcspn(name, "\n");
    if (length > part_name_size - 1)
        length = part_name_size - 1;
    std::memcpy(t->part.name, name, length);
    t->part.name[length] = '\0';
    t->part.open = true;
    t->part.first_line = number;
    t->part.items = 0;
    t->parts++;
    int64_t earlier = earlier_line_of(t->names, &t->names_used, name, length, number);
    if (earlier > 0)
        report_line(r, check_noted, check_duplicate_part, r->path, decimal(number).text, t->part.name,
                    decimal(earlier).text);
}

void end_part(check_report *r, library_tally *t, int64_t number) {
    if (!t->part.open) {
        report_line(r, check_failed, check_outside_part, r->path, decimal(number).text);
        return;
    }
    report_line(r, check_clean, check_part, r->path, decimal(t->part.first_line).text, t->part.name,
                decimal(t->part.first_line).text, decimal(number).text, decimal(t->part.items).text);
    t->part.open = false;
}

struct tally_walk {
    check_report *r;
    library_tally *t;
};

void take_line(void *context, const library_line &l) {
    check_report *r = static_cast<tally_walk *>(context)->r;
    library_tally *t = static_cast<tally_walk *>(context)->t;
    switch (l.kind) {
    case library_header:
        return;
    case library_part_begins:
        begin_part(r, t, l.text, l.number);
        return;
    case library_part_ends:
        end_part(r, t, l.number);
        return;
    case library_item:
        if (t->part.open)
            t->part.items++;
        else
            report_line(r, check_failed, check_outside_part, r->path, decimal(l.number).text);
        return;
    case library_other:
        report_line(r, check_failed, check_stray_line, r->path, decimal(l.number).text);
        return;
    }
}

// Where the text ended (at the first end mark, the stream just past it)
// against where an append finds the end (the first end mark among the last
// bytes). Positions are told from byte 1.
void report_end_mark(check_report *r, stream *s) {
    int64_t text_end = stream_tell(s);
    stream_end end;
    if (text_end < 0 || stream_find_end(s, &end) != 0) {
        report_line(r, check_failed, check_cannot_read, r->path);
        return;
    }
    if (text_end < end.length && text_end - 1 < end.logical_end)
        report_line(r, check_failed, check_end_mark_early, r->path, decimal(text_end).text,
                    decimal(end.length - text_end).text);
    else if (end.logical_end < end.length)
        report_line(r, check_clean, check_end_mark_at, r->path, decimal(end.logical_end + 1).text,
                    decimal(end.length).text);
    else
        report_line(r, check_clean, check_no_end_mark, r->path, decimal(end.length).text);
}

// A journal beside the library, judged by the rules the next run of tovrek
// applies (journal.h), so that what that run will do is said beforehand.
void report_journal(check_report *r, stream *s) {
    static journal_place place;
    if (!stream_is_regular_file(s) || journal_place_of(s, r->path, &place) != 0)
        return;
    switch (judge_journal(place, s)) {
    case journal_none:
        return;
    case journal_applies:
        report_line(r, check_failed, check_journal_applies, r->path, place.journal);
        return;
    case journal_unchanged:
    case journal_stale:
    case journal_torn:
        report_line(r, check_noted, check_journal_stale, r->path, place.journal);
        return;
    case journal_foreign:
    case journal_untrusted:
    case journal_not_a_file:
    case journal_unreadable:
        report_line(r, check_failed, check_journal_refused, r->path, place.journal);
        return;
    }
}

} // namespace

check_verdict check_library(check_report *r, stream *s) {
    static library_tally t;
    std::memset(&t, 0, sizeof t);
    tally_walk walk = {r, &t};
    if (walk_library(s, take_line, &walk) != 0) {
        report_line(r, check_failed, check_cannot_read, r->path);
        return r->verdict;
    }
    if (t.part.open)
        report_torn(r, t.part);
    report_end_mark(r, s);
    report_journal(r, s);
    report_line(r, check_clean, check_library_summary, r->path, decimal(t.parts).text);
    return r->verdict;
}
