// The library file as one run holds it: open, begin, commit or abandon.
#include <cstdio>
#include <cstring>

#include "library.h"

namespace {

// How long a run waits for a library held elsewhere before it says so.
const int quiet_wait_ms = 1000;

int hold_library(library_file *library, library_waiting waiting) {
    int held = stream_lock(library->file, quiet_wait_ms);
    if (held == 1) {
        if (waiting != nullptr)
            waiting(library->path);
        held = stream_lock(library->file, -1);
    }
    return held;
}

int fail(library_file *library, library_trouble trouble) {
    library->trouble = trouble;
    return -1;
}

void close_library(library_file *library) {
    stream_close(library->file);
    library->file = nullptr;
}

// The journal's place; where no name reaches the library, the one its
// journal would have beside the name it was given, for the message.
int find_journal_place(library_file *library) {
    if (journal_place_of(library->file, library->path, &library->place) == 0)
        return 0;
    std::snprintf(library->place.journal, sizeof library->place.journal, "%s-tovrek-journal", library->path);
    return -1;
}

// The bytes the part begins with, as they reach the file: the header line
// of a new library, then the GROUP line.
size_t part_head(const library_file *library, const char *part_name, char *head, size_t room) {
    int n = library->append ? std::snprintf(head, room, "GROUP:%s\r\n", part_name)
                            : std::snprintf(head, room, "%s\r\nGROUP:%s\r\n", library_header_line, part_name);
    return n > 0 && static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
}

// The journal of the part about to begin. The folder's refusal leaves the
// run without one; any other failure ends it before the library changes.
int make_journal(library_file *library, const char *part_name) {
    enum { head_room = 16 + 6 + 1024 + 2 };
    char head[head_room];
    size_t length = part_head(library, part_name, head, sizeof head);
    // A new library's part begins at 0, whatever the file held.
    stream_end from_start = {};
    const stream_end &end = library->append ? library->end : from_start;
    int made = length < sizeof head ? write_journal(library->place, library->file, end, head, length,
                                                    &library->journal_made)
                                    : create_failed;
    library->journaled = made == 0;
    return made == 0 || made == create_refused_by_folder ? 0 : -1;
}

// Where the part begins: an appended library is cut at its logical end (a
// file without an end mark near its end is left alone: a cut that changes
// no byte still costs the file system), a new one emptied. 0, or -1.
int cut_where_the_part_begins(library_file *library) {
    int64_t at = library->append ? library->end.logical_end : 0;
    if (stream_truncate(library->file, at) != 0)
        return -1;
    library->write_start = at;
    return 0;
}

// The first change of a regular file: stops held, journal, cut. On a
// failure the library is as it was, and so is its folder.
int prepare_regular_file(library_file *library, const char *part_name) {
    if (library->append && !library->found_end)
        return fail(library, library_cannot_write);
    if (stream_hold_stops() != 0)
        return fail(library, library_cannot_write);
    library->holding_stops = true;
    if (make_journal(library, part_name) != 0)
        return fail(library, library_journal_unusable);
    if (cut_where_the_part_begins(library) != 0) {
        if (library->journaled)
            remove_journal(library->place, library->journal_made);
        library->journaled = false;
        return fail(library, library_cannot_write);
    }
    return 0;
}


// A close that fails may have lost bytes it was handed, so the part is
// unsound; it is cut away through a fresh stream, the old one being gone.
// The journal went before the close, so a cut that fails here leaves the
// part as the close left it.
void take_back_part(library_file *library) {
    stream *again = stream_open_library(library->path, false);
    if (again == nullptr)
        return;
    if (stream_lock(again, -1) == 0 && stream_truncate(again, library->write_start) == 0)
        stream_sync(again);
    stream_close(again);
}

} // namespace

bool library_stop_came(library_file *library) {
    if (library->holding_stops && library->stop == 0)
        library->stop = stream_pending_stop();
    return library->stop != 0;
}

const char *journal_name(const library_file *library) {
    return library->place.journal;
}

int library_open(library_file *library, const char *path, bool append, library_waiting waiting) {
    library->path = path;
    library->append = append;
    library->regular = false;
    library->found_end = false;
    library->begun = false;
    library->journaled = false;
    library->holding_stops = false;
    library->stop = 0;
    library->trouble = library_cannot_open;
    library->write_start = -1;
    library->unchecked = 0;
    library->line_place = nullptr;
    library->place.journal[0] = '\0';
    // A new library keeps its bytes until its part begins.
    library->file = stream_open_library(path, append);
    if (library->file == nullptr)
        return -1;
    if (hold_library(library, waiting) != 0) {
        close_library(library);
        return -1;
    }
    library->regular = stream_is_regular_file(library->file) == 1;
    if (!library->regular)
        return 0;
    if (find_journal_place(library) != 0 || recover_journal(library->place, library->file) != 0) {
        close_library(library);
        return fail(library, library_journal_unusable);
    }
    if (append)
        library->found_end = stream_find_end(library->file, &library->end) == 0;
    return 0;
}

int library_find_end(library_file *library) {
    if (!library->append)
        return 0;
    bool positioned = library->regular ? library->found_end && stream_seek(library->file, library->end.logical_end, 0) == 0
                                       : stream_seek(library->file, 0, 2) == 0;
    if (positioned)
        return 0;
    library_abandon(library);
    return -1;
}

int library_is_open_as(const library_file *library, const stream *other) {
    return stream_same_open_file(library->file, other);
}

int library_begin(library_file *library, const char *part_name) {
    // A part that cannot begin leaves the library as it was.
    if (library->regular && prepare_regular_file(library, part_name) != 0) {
        close_library(library);
        return -1;
    }
    library->begun = true;
    if (!library->append)
        stream_print(library->file, "%s\n", library_header_line);
    stream_print(library->file, "GROUP:%s\n", part_name);
    if (stream_error(library->file)) {
        library_abandon(library);
        return fail(library, library_cannot_write);
    }
    library->line_place = stream_line_room(library->file, item_line_size);
    return 0;
}

int library_commit(library_file *library) {
    stream_print(library->file, "ENDGR:\n");
    if (stream_error(library->file) || stream_flush(library->file) != 0) {
        library_abandon(library);
        return fail(library, library_cannot_write);
    }
    // The last moment a stop takes the part back.
    if (library_stop_came(library)) {
        library_abandon(library);
        return -1;
    }
    if (stream_sync(library->file) != 0) {
        library_abandon(library);
        return fail(library, library_cannot_write);
    }
    // The commit point: the whole part is on the disk, and its journal, were
    // it left, would be stale. It goes while the library is still held, so
    // that no waiting run finds it.
    if (library->journaled)
        remove_journal(library->place, library->journal_made);
    library->journaled = false;
    int closed = stream_close(library->file);
    library->file = nullptr;
    if (closed != 0) {
        take_back_part(library);
        return fail(library, library_cannot_write);
    }
    return 0;
}

// The journal goes while the library is still held, and only once the cut
// back is on the disk: should either fail, it stays for the next run.
void library_abandon(library_file *library) {
    if (library->file == nullptr)
        return;
    if (!library->begun && library->append && library->found_end) {
        // An append's open always cut at the logical end, also for a run
        // that failed before its part began.
        stream_truncate(library->file, library->end.logical_end);
    } else if (library->begun && library->write_start >= 0) {
        bool back = stream_truncate(library->file, library->write_start) == 0 &&
                    (!library->journaled || stream_sync(library->file) == 0);
        if (back && library->journaled)
            remove_journal(library->place, library->journal_made);
    }
    library->journaled = false;
    close_library(library);
}
