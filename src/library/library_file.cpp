// The library file as one run holds it: open, begin, commit or abandon.
#include "library.h"

namespace {

// How long a run waits for a library held elsewhere before it says so.
const int quiet_wait_ms = 1000;

int hold_library(library_file *library, library_waiting waiting) {
    int held = stream_hold_alone(library->file, quiet_wait_ms);
    if (held == 1) {
        if (waiting != nullptr)
            waiting(library->path);
        held = stream_hold_alone(library->file, -1);
    }
    return held;
}

// An append's journal, then its cut at the logical end. Where the library
// has no end to find (a pipe, a device) nothing is cut and no journal made;
// where a journal cannot be made the append goes on without one.
void prepare_append(library_file *library) {
    stream_end end;
    if (stream_find_end(library->file, &end) != 0) {
        library->write_start = stream_tell(library->file);
        return;
    }
    library->journaled = journal_path_of(library->path, library->journal) == 0 &&
                         write_journal(library->journal, library->file, end) == 0;
    // A file without an end mark near its end is left alone: a cut that
    // changes no byte still costs the file system.
    if (end.logical_end != end.length)
        stream_truncate(library->file, end.logical_end);
    // Where this run's writing begins: every write lands at the cut. End
    // positioning afterwards may stop at an older end mark before it, so it
    // cannot say where the part begins.
    library->write_start = end.logical_end;
}

} // namespace

int library_open(library_file *library, const char *path, bool append, library_waiting waiting) {
    library->path = path;
    library->append = append;
    library->begun = false;
    library->journaled = false;
    library->room = nullptr;
    library->write_start = 0;
    // A new library keeps its bytes until its part begins.
    library->file = stream_open_library(path, append);
    if (library->file == nullptr)
        return -1;
    char journal[journal_path_size];
    if (hold_library(library, waiting) != 0 ||
        (journal_path_of(path, journal) == 0 && roll_back_journal(journal, library->file) != 0)) {
        stream_close(library->file);
        library->file = nullptr;
        return -1;
    }
    if (append)
        prepare_append(library);
    return 0;
}

int library_find_end(library_file *library) {
    if (!library->append)
        return 0;
    if (stream_seek(library->file, 0, 2) == 0)
        return 0;
    library_abandon(library);
    return -1;
}

int library_is_open_as(const library_file *library, const stream *other) {
    return stream_same_open_file(library->file, other);
}

// Empties a new library's file. A pipe or a device such as /dev/null has no
// length to cut and is written as it is; opening it again would let its
// reader see the end. A file that could not be cut is opened as "w", which
// empties it. 0, or -1 when neither way gave a stream.
static int empty_new_library(library_file *library) {
    if (stream_truncate(library->file, 0) == 0)
        return 0;
    stream_close(library->file);
    library->file = stream_open(library->path, "w");
    return library->file != nullptr ? 0 : -1;
}

int library_begin(library_file *library, const char *part_name) {
    if (!library->append && empty_new_library(library) != 0)
        return -1;
    library->begun = true;
    // Should the signals not be caught, the run goes on as it would have
    // without.
    if (library->write_start >= 0)
        stream_cut_back_on_signal(library->file, library->write_start);
    if (!library->append)
        stream_print(library->file, "[Libraries]\n");
    stream_print(library->file, "GROUP:%s\n", part_name);
    if (stream_error(library->file)) {
        library_abandon(library);
        return -1;
    }
    library->room = stream_line_room(library->file, item_line_size);
    return 0;
}

// A close that fails may have lost bytes it was handed, so the part is
// unsound; it is cut away through a fresh stream, the old one being gone.
// The journal went before the close, so a cut that fails here leaves the
// part as the close left it.
static void take_back_part(library_file *library) {
    stream *again = stream_open_library(library->path, false);
    if (again == nullptr)
        return;
    if (stream_hold_alone(again, -1) == 0 && stream_truncate(again, library->write_start) == 0)
        stream_sync(again);
    stream_close(again);
}

int library_commit(library_file *library) {
    stream_print(library->file, "ENDGR:\n");
    if (stream_error(library->file) || stream_flush(library->file) != 0 || stream_sync(library->file) != 0) {
        library_abandon(library);
        return -1;
    }
    // A library this run created keeps its name on the disk too.
    stream_sync_directory(library->path);
    // The part is on the disk: without its journal it is there for good.
    // The journal goes while the library is still held, so that no other
    // run can find it and take the part back; a journal that cannot be
    // removed would do that, so the part is taken back now instead.
    if (library->journaled && remove_journal(library->journal) != 0) {
        library_abandon(library);
        return -1;
    }
    library->journaled = false;
    int closed = stream_close(library->file);
    library->file = nullptr;
    if (closed != 0) {
        take_back_part(library);
        return -1;
    }
    return 0;
}

// The journal goes while the library is still held: a run waiting for it
// would otherwise find the journal and take it for one a stopped run left.
void library_abandon(library_file *library) {
    if (library->file == nullptr)
        return;
    bool cut = !library->begun || stream_truncate(library->file, library->write_start) == 0;
    // Where the cut back failed, the journal puts the library back later.
    if (cut && library->journaled)
        remove_journal(library->journal);
    stream_close(library->file);
    library->file = nullptr;
}
