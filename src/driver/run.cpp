// The run: the argument forms, the order of the opens and the passes, the
// lines around the part, and the one message of a failed run.
#include <cstdint>
#include <cstring>

#include "layout.h"
#include "library.h"
#include "messages.h"
#include "run.h"
#include "stream.h"
#include "workers.h"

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

// A long section is read in chunks by workers on processors of their own.
// The first pass's chunks are large, since only its minimums are joined; the
// second pass's hold about what a worker's item-line buffer does.
enum {
    most_chunk_workers = 3,
    origin_chunk_bytes = 1 << 16,
    item_chunk_bytes = 3072,
};

static int chunk_workers() {
    int processors = worker_processors();
    return processors < most_chunk_workers ? processors : most_chunk_workers;
}

// The chunks of the section that begins where the layout stream stands.
static chunk_plan plan_chunks(stream *layout, const char *layout_path, int64_t chunk_bytes) {
    return chunk_plan{layout_path, stream_tell(layout), chunk_bytes, 0, chunk_workers()};
}

// The chunks read the file from the section on as the stream would. An end
// mark met before it, which leaves only the rest of that read, is the
// stream's alone to follow.
static int may_split(stream *layout) {
    return chunk_workers() > 1 && !stream_eof(layout);
}

static layout_outcome outcome_of_chunks(chunked_outcome outcome) {
    switch (outcome) {
    case chunked_foreign_line:
        return layout_bad_format;
    case chunked_read_failed:
        return layout_unreadable;
    case chunked_read:
    case chunked_not_taken:
        break;
    }
    return layout_read;
}

// The first pass in chunks when it can be; on the stream when not, and after
// a failed read, so that what a failure leaves unread is what the stream's
// reading of the file leaves. 1 in *split when the chunks were read.
static layout_outcome take_origin(stream *layout, const char *layout_path, origin *at, int *split) {
    *split = 0;
    if (may_split(layout)) {
        chunk_plan plan = plan_chunks(layout, layout_path, origin_chunk_bytes);
        chunked_outcome outcome = find_origin_in_chunks(&plan, at);
        if (outcome != chunked_not_taken && outcome != chunked_read_failed) {
            *split = 1;
            return outcome_of_chunks(outcome);
        }
    }
    return outcome_of(layout, find_origin(layout, at));
}

// The first search and pass vet the whole section and find the origin; the
// second search leaves the layout where the part's items begin.
static layout_outcome prepare_layout(stream *layout, const char *layout_path, origin *at, int *split) {
    *split = 0;
    layout_outcome outcome = outcome_of(layout, seek_draw_items(layout));
    if (outcome == layout_read)
        outcome = take_origin(layout, layout_path, at, split);
    if (outcome != layout_read)
        return outcome;
    stream_rewind(layout);
    return outcome_of(layout, seek_draw_items(layout));
}

// The second pass, in chunks when the first was.
static layout_outcome write_items(stream *layout, const char *layout_path, int split, stream *library,
                                  const origin *at) {
    if (split && may_split(layout)) {
        chunk_plan plan = plan_chunks(layout, layout_path, item_chunk_bytes);
        chunked_outcome outcome = write_part_items_in_chunks(&plan, library, at);
        if (outcome != chunked_not_taken)
            return outcome_of_chunks(outcome);
    }
    return outcome_of(layout, write_part_items(layout, library, at));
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
    int split;
    layout_outcome outcome = prepare_layout(layout, layout_path, &at, &split);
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
    outcome = write_items(layout, layout_path, split, library, &at);
    stream_close(layout);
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
