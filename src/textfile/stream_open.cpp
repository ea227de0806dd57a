// The table of streams: setting it up, opening a stream by its mode, closing,
// and the end of the program.
#include <cstdlib>
#include <cstring>

#include "stream_internal.h"

const file_ops *files;
stream table[stream_table_size];

namespace {

// Padded, so that a line taken where it stands is a padded text and a scan
// may load a block at any byte read ahead.
padded_buffer<buffer_capacity> buffers[stream_table_size];

stream *free_entry() {
    for (int i = 0; i < stream_table_size; i++)
        if (!(table[i].flags & flag_in_use))
            return &table[i];
    return nullptr;
}

unsigned mode_flags(const char *mode) {
    unsigned flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = flag_read;
        break;
    case 'w':
        flags = flag_write;
        break;
    default:
        return 0;
    }
    if (std::strchr(mode, '+') != nullptr)
        flags |= flag_read | flag_write;
    if (std::strchr(mode, 'b') != nullptr)
        flags |= flag_binary;
    return flags;
}

file_open_how open_how(const char *mode, unsigned flags) {
    char first = mode[0];
    if (first == 'r')
        return (flags & flag_write) ? file_open_read_write : file_open_read;
    return (flags & flag_read) ? file_open_create_empty : file_open_write_empty;
}

// A stream that may change a regular file holds it alone from its open on,
// before it cuts or writes anything, so that two runs on one library take
// turns instead of writing into each other's parts.
int hold_alone(stream *s) {
    if (!(s->flags & flag_write) || (s->flags & flag_not_regular))
        return 0;
    return files->try_lock(s->handle, true);
}

// How often a wait of a bounded time tries again: neither lock of a system
// can wait for a time of its own.
const int lock_retry_ms = 20;

// A reader of a pipe, a FIFO or a terminal cannot go back to the first byte
// for a second reading; it keeps a copy instead. A regular file always can.
void keep_copy_when_unrepositionable(stream *s) {
    if ((s->flags & flag_write) || !(s->flags & flag_not_regular))
        return;
    if (files->seek(s->handle, 0, 1) < 0)
        s->flags |= flag_keeps_copy;
}

// An entry set up on a handle just opened; the handle is closed when no
// entry is free.
stream *entry_on(int handle, unsigned flags) {
    stream *s = free_entry();
    if (s == nullptr) {
        files->close(handle);
        return nullptr;
    }
    set_up_entry(s, handle, flags);
    return s;
}

stream *open_entry(const char *path, file_open_how how, unsigned flags, bool held) {
    if (files == nullptr || path == nullptr || free_entry() == nullptr)
        return nullptr;
    int handle = files->open(path, how);
    if (handle < 0)
        return nullptr;
    stream *s = entry_on(handle, flags);
    if (s == nullptr)
        return nullptr;
    if (held && hold_alone(s) != 0) {
        files->close(handle);
        std::memset(s, 0, sizeof *s);
        return nullptr;
    }
    keep_copy_when_unrepositionable(s);
    return s;
}

} // namespace

void set_up_entry(stream *s, int handle, unsigned flags) {
    int index = static_cast<int>(s - table);
    s->flags = flags | flag_in_use;
    s->handle = handle;
    if (files->is_char_device(handle))
        s->flags |= flag_device;
    if (!files->is_regular_file(handle))
        s->flags |= flag_not_regular;
    // A device is read a byte at a time, as DOS read one: what a person types
    // is taken as it comes.
    s->buffer = reinterpret_cast<unsigned char *>(buffers[index].bytes);
    s->size = (s->flags & flag_device) ? 1 : stream_buffer_size;
    s->position = 0;
    s->count = 0;
    s->room = 0;
    s->copy = -1;
    s->taken = byte_sum{};
    s->first_taken = byte_sum{};
}

void stream_setup(const file_ops *file_layer) {
    static const unsigned standard_flags[standard_streams] = {
        flag_read,  // input, "r"
        flag_write, // output, "w"
        flag_write, // errors, "w"
    };
    files = file_layer;
    std::memset(table, 0, sizeof table);
    for (int i = 0; i < standard_streams; i++)
        set_up_entry(&table[i], i, standard_flags[i]);
}

stream *stream_standard(int index) {
    if (index < 0 || index >= standard_streams)
        return nullptr;
    return &table[index];
}

stream *stream_open(const char *path, const char *mode) {
    if (mode == nullptr)
        return nullptr;
    unsigned flags = mode_flags(mode);
    if (flags == 0)
        return nullptr;
    return open_entry(path, open_how(mode, flags), flags, true);
}

stream *stream_open_found(const char *path) {
    return open_entry(path, file_open_read_found, flag_read | flag_binary, false);
}

stream *stream_create_beside(const char *path, const stream *like, int *failure) {
    *failure = create_failed;
    if (files == nullptr || path == nullptr || !usable(like) || free_entry() == nullptr)
        return nullptr;
    int handle = files->create_beside(path, like->handle);
    if (handle < 0) {
        *failure = handle == create_refused_by_folder ? create_refused_by_folder : create_failed;
        return nullptr;
    }
    return entry_on(handle, flag_write | flag_binary);
}

stream *stream_open_library(const char *path, bool append) {
    stream *s = open_entry(path, file_open_create_keep, flag_write, false);
    if (s != nullptr && append && !(s->flags & flag_not_regular))
        s->flags |= flag_append;
    return s;
}

int stream_lock(stream *s, int wait_ms) {
    if (!usable(s))
        return -1;
    if (!(s->flags & flag_write) || (s->flags & flag_not_regular))
        return 0;
    if (wait_ms < 0)
        return files->try_lock(s->handle, true);
    for (int waited = 0;; waited += lock_retry_ms) {
        int held = files->try_lock(s->handle, false);
        if (held != 1 || waited >= wait_ms)
            return held;
        files->pause(lock_retry_ms);
    }
}

int stream_close(stream *s) {
    if (!usable(s))
        return -1;
    int written = write_out(s);
    int closed = files->close(s->handle);
    if ((s->flags & flag_keeps_copy) && s->copy >= 0)
        files->close(s->copy);
    std::memset(s, 0, sizeof *s);
    return written < 0 || closed < 0 ? -1 : 0;
}

int stream_is_terminal(const stream *s) {
    return usable(s) ? files->is_terminal(s->handle) : 0;
}

int stream_is_regular_file(const stream *s) {
    return usable(s) && !(s->flags & flag_not_regular) ? 1 : 0;
}

int stream_same_file(const char *path_a, const char *path_b) {
    if (files == nullptr)
        return 0;
    return files->same_file(path_a, path_b);
}

int stream_identity(const stream *s, file_identity *id) {
    if (!usable(s))
        return -1;
    return files->identity(s->handle, id);
}

int stream_same_open_file(const stream *a, const stream *b) {
    file_identity ia, ib;
    if (stream_identity(a, &ia) != 0 || stream_identity(b, &ib) != 0)
        return 0;
    return ia.volume == ib.volume && ia.file == ib.file;
}

int stream_remove(const char *path) {
    if (files == nullptr || path == nullptr)
        return -1;
    return files->remove(path);
}

int stream_make_folder(const char *path) {
    if (files == nullptr || path == nullptr)
        return -1;
    return files->make_folder(path);
}

int stream_sync_directory(const char *path) {
    if (files == nullptr || path == nullptr)
        return -1;
    return files->sync_directory(path);
}

int stream_own_name(const stream *s, const char *named, char *name, size_t size) {
    if (!usable(s))
        return -1;
    return files->own_name(s->handle, named, name, size);
}

int stream_look(const char *path, found_file *found) {
    if (files == nullptr || path == nullptr)
        return -1;
    return files->look(path, found);
}

uint64_t stream_running_user() {
    return files->running_user();
}

int stream_hold_stops() {
    return files->hold_stops();
}

int stream_pending_stop() {
    return files->pending_stop();
}

void stream_finish() {
    for (int i = 0; i < standard_streams; i++)
        if (table[i].flags & flag_in_use)
            write_out(&table[i]);
    for (int i = standard_streams; i < stream_table_size; i++)
        if (table[i].flags & flag_in_use)
            stream_close(&table[i]);
}

void stream_exit(int result) {
    stream_finish();
    std::exit(result & 0xff);
}
