// What the checks of a layout and of a library share: the report, which
// prints nothing when quiet, and numbers as decimal text.
#ifndef TOVREK_CHECK_CHECK_INTERNAL_H
#define TOVREK_CHECK_CHECK_INTERNAL_H

#include <cstdint>

#include "check.h"
#include "program_text.h"
#include "stream.h"

struct check_report {
    stream *out;
    bool quiet;
    const char *path;
    check_verdict verdict; // the worst so far
};

// One line of the report; a note or an error raises the verdict to at least
// what it says.
void report_line(check_report *r, check_verdict raises, const program_text &text, const char *a = nullptr,
                 const char *b = nullptr, const char *c = nullptr, const char *d = nullptr,
                 const char *e = nullptr, const char *f = nullptr);

// The decimal digits of n, in text (21 bytes hold any of them).
struct number_text {
    char text[24];
};
number_text decimal(int64_t n);

// The line and column of a byte of the file, counting from 1.
struct place_text {
    number_text line;
    number_text column;
};

// Whether the line begins with the bytes of start.
bool line_begins_with(const char *line, const char *start);

// The file's first line (its first bytes up to a LF, at most 1023) read
// from where the stream stands: whether a library begins so.
bool begins_like_a_library(stream *s);

// Whether the file (read from its start) is told a library, as the check
// tells it: no draw-item section, and a first line a library begins with.
bool is_a_library(stream *s);

check_verdict check_layout(check_report *r, stream *s);
check_verdict check_library(check_report *r, stream *s);

#endif
