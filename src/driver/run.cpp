// The run: the argument forms, the order of the opens and the passes, the
// lines around the part, and the one message of a failed run.
#include <cstdint>
#include <cstring>

#include "layout.h"
#include "library.h"
#include "messages.h"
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

int print_usage() {
    stream *errors = stream_standard(stream_errors);
    for (const char *line : usage_lines)
        stream_print(errors, "%s\n", line);
    return 0;
}

void take_part_name(const char *source, char name[part_name_size]) {
    size_t length = std::strcspn(source, ".");
    if (length > part_name_size - 1)
        length = part_name_size - 1;
    std::memcpy(name, source, length);
    name[length] = '\0';
}

static int report(const char *message, const char *argument) {
    stream_print(stream_standard(stream_errors), message, argument);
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
    stream_print(stream_standard(stream_errors), message_bad_format);
    return -1;
}

// Empties a new library's file. A pipe or a device such as /dev/null has no
// length to cut and is written as it is; opening it again would let its
// reader see the end. A file that could not be cut is opened as "w", which
// empties it. The stream to write to, or nullptr.
static stream *empty_library(stream *library, const char *library_path) {
    if (stream_truncate(library, 0) == 0)
        return library;
    stream_close(library);
    return stream_open(library_path, "w");
}

// From the first byte this run writes on, a signal that stops the run
// first cuts the library back to where that writing began, so that a run
// stopped by a user or the system leaves no torn part. Should the signals
// not be caught, the run goes on as it would have without.
static void cut_back_if_stopped(stream *library, int64_t write_start) {
    if (write_start >= 0)
        stream_cut_back_on_signal(library, write_start);
}

// The header (only for a new library) and the GROUP line. 0, or -1.
static int begin_part(stream *library, int append, const char *name) {
    if (!append)
        stream_print(library, "[Libraries]\n");
    stream_print(library, "GROUP:%s\n", name);
    return stream_error(library) ? -1 : 0;
}

// A failed run leaves no partial part: the library goes back to the length
// it had when this run's writing began.
static void abandon_library(stream *library, int64_t write_start) {
    stream_truncate(library, write_start);
    stream_close(library);
}

// A close that fails may have lost bytes it was handed, so the part is
// unsound; it is cut away through a fresh stream, the old one being gone.
static void take_back_part(const char *library_path, int64_t write_start) {
    stream *again = stream_open_unemptied(library_path);
    if (again == nullptr)
        return;
    stream_truncate(again, write_start);
    stream_close(again);
}

int run(int argc, char **argv) {
    run_form form = choose_form(argc, argv);
    if (form == form_usage)
        return print_usage();
    const char *layout_path = argv[1];
    const char *library_path = argv[2];
    int append = form == form_append;

    // Writing into the layout would empty it before it is read, or, in
    // append mode, feed the run its own output without end.
    if (stream_same_file(layout_path, library_path))
        return report(message_cannot_open_input, layout_path);

    stream *library = append ? stream_open(library_path, "a+")
                             : stream_open_unemptied(library_path);
    if (library == nullptr)
        return report(message_cannot_create_output, library_path);
    // Where this run's writing begins: the append open leaves the stream at
    // its cut, which is where every write lands. End positioning afterwards
    // may stop at an older end mark before it, so it cannot say where the
    // part begins.
    int64_t write_start = append ? stream_tell(library) : 0;
    if (append && stream_seek(library, 0, 2) != 0) {
        stream_close(library);
        return report(message_cannot_find_end, library_path);
    }

    char part_name[part_name_size];
    take_part_name(form == form_named_after_library ? library_path : argv[3], part_name);

    // On this path the library stream is left to the end-of-program processing.
    stream *layout = stream_open(layout_path, "r");
    if (layout == nullptr)
        return report(message_cannot_open_input, layout_path);
    // A name such as /proc/self/fd/3 can reach the library, opened just
    // before, though the two names differed; only the open files tell.
    if (stream_same_open_file(layout, library)) {
        stream_close(layout);
        stream_close(library);
        return report(message_cannot_open_input, layout_path);
    }

    origin at;
    layout_outcome outcome = prepare_layout(layout, &at);
    if (outcome != layout_read) {
        stream_close(layout);
        stream_close(library);
        return report_layout(outcome, layout_path);
    }

    // A new library is emptied only now, once the layout has been read
    // without fault, so that a refused layout leaves an existing library as
    // it was.
    if (!append) {
        library = empty_library(library, library_path);
        if (library == nullptr) {
            stream_close(layout);
            return report(message_cannot_write_output, library_path);
        }
    }
    cut_back_if_stopped(library, write_start);
    if (begin_part(library, append, part_name) != 0) {
        stream_close(layout);
        abandon_library(library, write_start);
        return report(message_cannot_write_output, library_path);
    }
    outcome = outcome_of(layout, write_part_items(layout, library, &at));
    // A close that fails may tell of bytes that never came.
    if (stream_close(layout) != 0 && outcome == layout_read)
        outcome = layout_unreadable;
    if (outcome != layout_read) {
        abandon_library(library, write_start);
        return report_layout(outcome, layout_path);
    }
    stream_print(library, "ENDGR:\n");
    if (stream_error(library) || stream_flush(library) != 0) {
        abandon_library(library, write_start);
        return report(message_cannot_write_output, library_path);
    }
    if (stream_close(library) != 0) {
        take_back_part(library_path, write_start);
        return report(message_cannot_write_output, library_path);
    }
    return 0;
}
