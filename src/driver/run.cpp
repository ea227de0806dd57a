// The run: the argument forms, the order of the opens and the passes, the
// lines around the part, and the one message of a failed run.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "layout.h"
#include "library.h"
#include "messages.h"
#include "program_text.h"
#include "run.h"
#include "stream.h"

enum run_form {
    form_usage,
    form_named_after_library, // layout library
    form_named,               // layout library name
    form_append,              // layout library name /A
};

static int is_append_flag(const char *word) {
    return std::strcmp(word, "/A") == 0 || std::strcmp(word, "/a") == 0;
}

static run_form choose_form(int argc, char **argv) {
    int words = argc - 1;
    if (words == 2)
        return form_named_after_library;
    if (words == 3)
        return form_named;
    if (words == 4 && is_append_flag(argv[4]))
        return form_append;
    return form_usage;
}

// The 14 lines of the usage text on the error stream; 0.
static int print_usage() {
    stream *errors = stream_standard(stream_errors);
    const program_text line_end = {"\n", "\n"};
    for (int i = 0; i < usage_line_count; i++) {
        const program_text line = {usage_lines_shift_jis[i], usage_lines_utf8[i]};
        const text_piece pieces[] = {{&line, nullptr, 0}, {&line_end, nullptr, 0}};
        print_pieces(errors, pieces, 2);
    }
    return 0;
}

void take_part_name(const char *source, char name[part_name_size]) {
    size_t length = std::strcspn(source, ".");
    if (length > part_name_size - 1)
        length = part_name_size - 1;
    std::memcpy(name, source, length);
    name[length] = '\0';
}

// A part name is one line of the library, read up to its end mark: a LF or
// a CR would make lines of its own, and a 0x1A would end the library there
// for the next append, which cuts at it.
static bool name_fits_a_line(const char *name) {
    return std::strpbrk(name, "\n\r\x1a") == nullptr;
}

// Told once by a run that has waited about a second for a library another
// run holds. Only a person at a terminal is told; a pipe or a log, which
// scripts read, sees no change.
static void say_waiting(const char *library_path) {
    stream *errors = stream_standard(stream_errors);
    if (stream_is_terminal(errors))
        print_program_text(errors, message_waiting_for_library, library_path);
}

// The one message of a failed run; an argument in it keeps its bytes.
static int report(const program_text &message, const char *argument = nullptr) {
    print_program_text(stream_standard(stream_errors), message, argument);
    return -1;
}

// How far the layout file got through a step.
enum layout_outcome {
    layout_read,
    layout_bad_format,
    layout_unreadable,
};

// A failed read ends a pass just like the end of the file; only the error
// indicator tells them apart, so it is looked at before anything clears it.
static layout_outcome outcome_of(stream *layout, int result) {
    if (stream_error(layout))
        return layout_unreadable;
    return result == 0 ? layout_read : layout_bad_format;
}

// The first search and pass vet the whole section and find the origin; the
// second search leaves the layout where the part's items begin.
static layout_outcome prepare_layout(stream *layout, origin *at) {
    layout_outcome outcome = outcome_of(layout, seek_draw_items(layout));
    if (outcome == layout_read)
        outcome = outcome_of(layout, find_origin(layout, at));
    if (outcome != layout_read)
        return outcome;
    // A layout that cannot be read again from its first byte (a piped
    // layout whose copy lost bytes) is unreadable, not merely shorter.
    if (stream_rewind(layout) != 0)
        return layout_unreadable;
    return outcome_of(layout, seek_draw_items(layout));
}

static int report_layout(layout_outcome outcome, const char *layout_path) {
    if (outcome == layout_unreadable)
        return report(message_cannot_read_input, layout_path);
    return report(message_bad_format);
}

// The message of a library step that failed, or the stop that ended it.
static int report_library(const library_file &library, const program_text &otherwise) {
    if (library.stop != 0)
        return library.stop;
    if (library.trouble == library_journal_unusable)
        return report(message_journal_unusable, journal_name(&library));
    return report(otherwise, library.path);
}

int run(int argc, char **argv) {
    run_form form = choose_form(argc, argv);
    if (form == form_usage)
        return print_usage();
    const char *layout_path = argv[1];
    const char *library_path = argv[2];
    bool append = form == form_append;

    // Writing into the layout would empty it before it is read, or, in
    // append mode, feed the run its own output without end.
    if (stream_same_file(layout_path, library_path))
        return report(message_cannot_open_input, layout_path);

    char part_name[part_name_size];
    take_part_name(form == form_named_after_library ? library_path : argv[3], part_name);
    if (!name_fits_a_line(part_name))
        return report(message_part_name_unusable);

    // Large for the stack of a small system; one run has one.
    static library_file library;
    if (library_open(&library, library_path, append, say_waiting) != 0)
        return report_library(library, message_cannot_create_output);
    if (library_find_end(&library) != 0)
        return report(message_cannot_find_end, library_path);

    stream *layout = stream_open(layout_path, "r");
    if (layout == nullptr) {
        library_abandon(&library);
        return report(message_cannot_open_input, layout_path);
    }
    // A name such as /proc/self/fd/3 can reach the library, opened just
    // before, though the two names differed; only the open files tell.
    if (library_is_open_as(&library, layout)) {
        stream_close(layout);
        library_abandon(&library);
        return report(message_cannot_open_input, layout_path);
    }

    origin at;
    layout_outcome outcome = prepare_layout(layout, &at);
    if (outcome != layout_read) {
        stream_close(layout);
        library_abandon(&library);
        return report_layout(outcome, layout_path);
    }
    if (library_begin(&library, part_name) != 0) {
        stream_close(layout);
        return report_library(library, message_cannot_write_output);
    }
    int items = write_part_items(layout, &library, &at);
    outcome = outcome_of(layout, items);
    // A close that fails may tell of bytes that never came.
    if (stream_close(layout) != 0 && outcome == layout_read)
        outcome = layout_unreadable;
    if (items == 1 || outcome != layout_read) {
        library_abandon(&library);
        return items == 1 ? library.stop : report_layout(outcome, layout_path);
    }
    if (library_commit(&library) != 0)
        return report_library(library, message_cannot_write_output);
    return 0;
}
