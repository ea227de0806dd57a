// What the checks share (check_internal.h): the report, numbers as text,
// and whether a file is told a library.
#include <cstring>

#include "check_internal.h"
#include "layout.h"
#include "library.h"
#include "record_shapes.h"

void report_line(check_report *r, check_verdict raises, const program_text &text, const char *a, const char *b,
                 const char *c, const char *d, const char *e, const char *f) {
    if (raises > r->verdict)
        r->verdict = raises;
    if (!r->quiet)
        print_program_text(r->out, text, a, b, c, d, e, f);
}

number_text decimal(int64_t n) {
    number_text t;
    char reversed[24];
    size_t count = 0;
    uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    size_t at = 0;
    if (n < 0)
        t.text[at++] = '-';
    while (count > 0)
        t.text[at++] = reversed[--count];
    t.text[at] = '\0';
    return t;
}

bool line_begins_with(const char *line, const char *start) {
    return std::strncmp(line, start, std::strlen(start)) == 0;
}

bool begins_like_a_library(stream *s) {
    char line[line_buffer_size];
    if (stream_gets(line, line_buffer_size, s) == nullptr)
        return false;
    return line_begins_with(line, library_header_line) || line_begins_with(line, group_markers[0]);
}

// A layout is a file with a draw-item section; a file without one is a
// library when it begins as one, and otherwise a layout tovrek refuses.
bool is_a_library(stream *s) {
    if (seek_draw_items(s) == 0 || stream_error(s))
        return false;
    return stream_rewind(s) == 0 && begins_like_a_library(s);
}
