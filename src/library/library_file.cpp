// The library file as one run holds it: open, begin, commit or abandon.
#include "library.h"

int library_open(library_file *library, const char *path, bool append) {
    library->path = path;
    library->append = append;
    library->begun = false;
    library->room = nullptr;
    // A new library keeps its bytes until its part begins.
    library->file = append ? stream_open(path, "a+") : stream_open_unemptied(path);
    if (library->file == nullptr)
        return -1;
    // Where this run's writing begins: the append open leaves the stream at
    // its cut, which is where every write lands. End positioning afterwards
    // may stop at an older end mark before it, so it cannot say where the
    // part begins.
    library->write_start = append ? stream_tell(library->file) : 0;
    return 0;
}

int library_find_end(library_file *library) {
    if (!library->append)
        return 0;
    if (stream_seek(library->file, 0, 2) == 0)
        return 0;
    stream_close(library->file);
    library->file = nullptr;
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
static void take_back_part(const library_file *library) {
    stream *again = stream_open_unemptied(library->path);
    if (again == nullptr)
        return;
    stream_truncate(again, library->write_start);
    stream_close(again);
}

int library_commit(library_file *library) {
    stream_print(library->file, "ENDGR:\n");
    if (stream_error(library->file) || stream_flush(library->file) != 0) {
        library_abandon(library);
        return -1;
    }
    int closed = stream_close(library->file);
    library->file = nullptr;
    if (closed != 0) {
        take_back_part(library);
        return -1;
    }
    return 0;
}

void library_abandon(library_file *library) {
    if (library->file == nullptr)
        return;
    if (library->begun)
        stream_truncate(library->file, library->write_start);
    stream_close(library->file);
    library->file = nullptr;
}
