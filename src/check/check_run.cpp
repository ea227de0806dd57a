// The run of tovrek-check: the options, each file opened and told a layout
// or a library, and the worst verdict.
#include <cstring>

#include "check_internal.h"
#include "check_messages.h"
#include "check_svg.h"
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

static check_verdict check_file(check_report *r) {
    stream *s = stream_open(r->path, "r");
    if (s == nullptr) {
        report_line(r, check_failed, check_cannot_read, r->path);
        return r->verdict;
    }
    bool library = is_a_library(s);
    if (stream_rewind(s) != 0)
        report_line(r, check_failed, check_cannot_read, r->path);
    else if (library)
        check_library(r, s);
    else
        check_layout(r, s);
    stream_close(s);
    return r->verdict;
}

int check_run(int argc, char **argv) {
    stream *out = stream_standard(stream_output);
    int first = 1;
    bool quiet = false;
    if (first < argc && std::strcmp(argv[first], "--quiet") == 0) {
        quiet = true;
        first++;
    }
    if (first < argc && std::strcmp(argv[first], "--help") == 0) {
        print_program_text(out, check_usage);
        return check_clean;
    }
    if (first < argc && std::strcmp(argv[first], "--svg") == 0) {
        if (first + 3 != argc) {
            print_program_text(stream_standard(stream_errors), check_usage);
            return check_failed;
        }
        check_report r = {out, quiet, argv[first + 2], check_clean};
        return check_svg(&r, argv[first + 1]);
    }
    if (first >= argc) {
        print_program_text(stream_standard(stream_errors), check_usage);
        return check_failed;
    }
    check_verdict worst = check_clean;
    for (int i = first; i < argc; i++) {
        check_report r = {out, quiet, argv[i], check_clean};
        check_verdict v = check_file(&r);
        if (v > worst)
            worst = v;
    }
    return worst;
}
