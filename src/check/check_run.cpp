// The run of tovrek-check: the options, each file opened and told a layout
// or a library, and the worst verdict.
#include <cstring>

#include "check_internal.h"
#include "check_messages.h"
#include "check_svg.h"

// The verdict gathers in r->verdict through report_line, which only ever raises it, so the results
// of the two checks need not be kept here.
static check_verdict check_file(check_report *r) {
    stream *s = stream_open(r->path, "r");
    if (s == nullptr) {
        report_line(r, check_failed, check_cannot_read, r->path);
        return r->verdict;
    }
    bool library = is_a_library(s);
    // Telling the kind has read into the stream, and both checks must start at its first byte.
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
    // Taken only as the first argument: after --help, --svg or a file name it is no longer seen as
    // an option.
    if (first < argc && std::strcmp(argv[first], "--quiet") == 0) {
        quiet = true;
        first++;
    }
    if (first < argc && std::strcmp(argv[first], "--help") == 0) {
        print_program_text(out, check_usage);
        return check_clean;
    }
    if (first < argc && std::strcmp(argv[first], "--svg") == 0) {
        // Exactly a folder and one library must follow: with --quiet --svg out lib, first is 2 and
        // argc 5.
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
        // A fresh report for each file, so one file's failure does not colour the next one's
        // verdict.
        check_report r = {out, quiet, argv[i], check_clean};
        check_verdict v = check_file(&r);
        if (v > worst)
            worst = v;
    }
    return worst;
}
