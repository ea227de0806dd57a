// tovrek-check: what tovrek makes of each file given, before a migration.
// A layout: whether tovrek takes it and, if not, where and why; if so, the
// origin, the counts of records, the part names, and a note at each place
// where the output differs from what the text seems to say. A library: its
// parts, their lines and items, duplicate names, a part without its ENDGR,
// lines that are no library lines, and where the end mark stands. A file is
// told a library by its content: no [DrawItems] line, and a first line that
// a library begins with. Everything is read through the modules tovrek
// reads with, so that the verdict on a layout is tovrek's own. The report
// goes to standard output, in the form program_text.h chooses.
#ifndef TOVREK_CHECK_CHECK_H
#define TOVREK_CHECK_CHECK_H

enum check_verdict {
    check_clean = 0,  // tovrek takes it and nothing was noted
    check_noted = 1,  // taken, with notes
    check_failed = 2, // a layout refused, a library not whole, a file unreadable
};

// argv[0] is the program name; "--quiet" before the files reports nothing.
// The worst verdict over the files given, or check_failed for the usage
// text (no file given). Expects stream_setup to have been called.
int check_run(int argc, char **argv);

#endif
