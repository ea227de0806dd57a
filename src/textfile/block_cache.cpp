// The block cache over another file layer (see block_cache.h).
//
// The block of a file holds either bytes read ahead of the position the
// streams see, or bytes written and not yet passed on, never both, and is
// given up before any other operation touches the file, but for a move to
// the end of a file that the handle holds alone, which changes nothing while
// the position is there (an appending stream asks for one before every
// write). Written bytes are passed on transfer by transfer, as they were
// handed over, so every byte that reaches the file and every position are
// those of direct transfers.
//
// Every call costs the system a fixed amount besides its bytes (for a write
// its locks, the file's times and a page-cache entry for each piece the call
// hands over; for any call the switch into the kernel, dear on a virtual
// machine), so that fewer, larger calls pay. For reading only up to a point:
// a block's bytes must still be in the processor's cache when the streams
// take them, 1024 at a time, and a block of 256 KiB cost more than one of
// 64 KiB.
#include "block_cache.h"

#include <cstdint>
#include <cstring>

namespace {

enum {
    cache_slots = 4,             // the program has three files open at most
    reading_block = 1 << 16,     // 64 KiB: read calls rare, the block still in the processor's cache
    writing_block = 1 << 16,     // 64 KiB: 64 of the streams' transfers of 1024 bytes
    cache_block = writing_block, // the larger of the two
    cache_transfers = 64,        // written transfers held at most
    first_read = 1 << 12,        // 4 KiB, see first_fill
};

struct file_cache {
    int handle; // -1 when the slot is free
    int start;  // bytes read ahead: bytes[start, end)
    int end;
    int pending;   // bytes written: bytes[0, pending), in transfers of these sizes
    int transfers;
    int sizes[cache_transfers];
    bool failed;      // a write passed on failed; every flush and the close tell it
    bool read_before; // the block has been filled by a read
    // The handle holds the file alone (its lock), so nobody else changes
    // the file's length meanwhile.
    bool held_alone;
    // Held alone, the position the streams see is at the end of the file,
    // and length says where that is, written bytes not yet passed on
    // counted: since every write there only lengthens the file, moving to
    // the end needs no call and keeps the block.
    bool at_end;
    int64_t length;
    int capacity; // of the block's bytes, the part this file uses
    unsigned char *bytes;
};

const file_ops *below;

// The blocks are zero-initialised, so they take memory only once used.
unsigned char cache_blocks[cache_slots][cache_block];
file_cache caches[cache_slots];

file_cache *cache_of(int handle) {
    for (file_cache &c : caches)
        if (c.handle == handle && c.bytes != nullptr && handle >= 0)
            return &c;
    return nullptr;
}

void take_cache(int handle, int capacity) {
    // The layer beneath has just given this number out, so a slot still
    // holding it belongs to a handle closed behind this layer's back.
    for (file_cache &c : caches)
        if (c.handle == handle)
            c.handle = -1;
    if (!below->is_regular_file(handle))
        return;
    for (int i = 0; i < cache_slots; i++) {
        file_cache &c = caches[i];
        if (c.bytes == nullptr || c.handle < 0) {
            c = file_cache{};
            c.handle = handle;
            c.capacity = capacity;
            c.bytes = cache_blocks[i];
            return;
        }
    }
}

// Every byte given, as far as the file takes them: a write that passes
// fewer is followed by one for the rest, so that fewer bytes than given
// means the file refused the rest.
int64_t write_all(int handle, const void *bytes, size_t count) {
    const char *p = static_cast<const char *>(bytes);
    size_t done = 0;
    while (done < count) {
        int64_t n = below->write(handle, p + done, count - done);
        if (n <= 0)
            return done > 0 ? static_cast<int64_t>(done) : n;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// Passes the written bytes on in one write. Should the file refuse some, the
// transfer it stopped in keeps what made it and loses the rest, and each
// later transfer is tried on its own, as direct writes would have gone. The
// failure is held: every later flush and the close tell it.
void pass_on_writes(file_cache *c) {
    int64_t written = write_all(c->handle, c->bytes, static_cast<size_t>(c->pending));
    if (written != c->pending) {
        c->failed = true;
        // The file is shorter than counted; only the layer beneath knows by how much.
        c->at_end = false;
        int offset = 0;
        int i = 0;
        while (i < c->transfers && offset + c->sizes[i] <= written)
            offset += c->sizes[i++];
        for (offset += c->sizes[i++]; i < c->transfers; offset += c->sizes[i++]) {
            size_t size = static_cast<size_t>(c->sizes[i]);
            if (write_all(c->handle, c->bytes + offset, size) != static_cast<int64_t>(size))
                c->failed = true;
        }
    }
    c->pending = 0;
    c->transfers = 0;
}

// Leaves the file as direct transfers would have left it by now: written
// bytes passed on, the position put back over bytes read ahead. -1 when the
// position cannot be set; a write that fails here is held for the flush and
// the close, so that a cut back after it still takes place.
int give_up_cache(file_cache *c) {
    if (c == nullptr)
        return 0;
    if (c->transfers > 0)
        pass_on_writes(c);
    if (c->start == c->end)
        return 0;
    int64_t unread = c->end - c->start;
    c->start = 0;
    c->end = 0;
    return below->seek(c->handle, -unread, 1) < 0 ? -1 : 0;
}

int cached_open(const char *path, file_open_how how) {
    int handle = below->open(path, how);
    if (handle >= 0)
        take_cache(handle, how == file_open_read || how == file_open_read_found ? reading_block : writing_block);
    return handle;
}

// The first read of a file fills one page: a reader that wants no more than
// a file's first lines takes no more memory; a reader that goes on gets the
// whole block.
int first_fill(file_cache *c) {
    if (c->read_before)
        return c->capacity;
    c->read_before = true;
    return c->capacity < first_read ? c->capacity : first_read;
}

// As a direct read of a regular file: count bytes, fewer only at the end of
// the file or where a read fails (the bytes before the failure, then -1 on
// the next call, which tries the file again). A fill that comes short has
// met the end, so the bytes it gave are all this call delivers: asking
// again would only be told so once more, and the next call asks anyway. A
// failed read leaves the block empty, whatever it wrote into it.
int64_t cached_read(int handle, void *buffer, size_t count) {
    file_cache *c = cache_of(handle);
    if (c == nullptr)
        return below->read(handle, buffer, count);
    c->at_end = false;
    if (c->transfers > 0 && give_up_cache(c) < 0)
        return -1;
    unsigned char *to = static_cast<unsigned char *>(buffer);
    size_t done = 0;
    bool at_file_end = false;
    while (done < count && !at_file_end) {
        if (c->start == c->end) {
            int64_t asked = first_fill(c);
            int64_t n = below->read(handle, c->bytes, static_cast<size_t>(asked));
            if (n <= 0)
                return done > 0 ? static_cast<int64_t>(done) : n;
            c->start = 0;
            c->end = static_cast<int>(n);
            at_file_end = n < asked;
        }
        size_t take = static_cast<size_t>(c->end - c->start);
        if (take > count - done)
            take = count - done;
        std::memcpy(to + done, c->bytes + c->start, take);
        c->start += static_cast<int>(take);
        done += take;
    }
    return static_cast<int64_t>(done);
}

// Held in the block while it has room, so that the transfers reach the file
// together; a transfer as large as the block goes directly.
int64_t cached_write(int handle, const void *bytes, size_t count) {
    file_cache *c = cache_of(handle);
    if (c == nullptr)
        return write_all(handle, bytes, count);
    if (c->start != c->end && give_up_cache(c) < 0)
        return -1;
    if (c->pending + count > static_cast<size_t>(c->capacity) || c->transfers == cache_transfers) {
        if (give_up_cache(c) < 0)
            return -1;
    }
    if (count >= static_cast<size_t>(c->capacity)) {
        int64_t written = write_all(handle, bytes, count);
        if (written == static_cast<int64_t>(count))
            c->length += written;
        else
            c->at_end = false;
        return written;
    }
    std::memcpy(c->bytes + c->pending, bytes, count);
    c->pending += static_cast<int>(count);
    c->sizes[c->transfers++] = static_cast<int>(count);
    c->length += static_cast<int64_t>(count);
    return static_cast<int64_t>(count);
}

int64_t cached_seek(int handle, int64_t offset, int whence) {
    if (whence < 0 || whence > 2)
        return -1;
    file_cache *c = cache_of(handle);
    if (c == nullptr)
        return below->seek(handle, offset, whence);
    bool to_end = whence == 2 && offset == 0;
    if (to_end && c->at_end)
        return c->length;
    if (c->start != c->end || c->transfers > 0) {
        // Asking where the file stands need not give the cache up.
        if (whence == 1 && offset == 0) {
            int64_t here = below->seek(handle, 0, 1);
            return here < 0 ? -1 : here - (c->end - c->start) + c->pending;
        }
        if (give_up_cache(c) < 0)
            return -1;
    }
    if (!(whence == 1 && offset == 0))
        c->at_end = false;
    int64_t moved = below->seek(handle, offset, whence);
    if (to_end && moved >= 0 && c->held_alone) {
        c->at_end = true;
        c->length = moved;
    }
    return moved;
}

int cached_truncate(int handle, int64_t length) {
    if (length < 0)
        return -1;
    // Written bytes reach the file before the cut; bytes read ahead from
    // beyond the new length are no longer in it.
    file_cache *c = cache_of(handle);
    if (c != nullptr)
        c->at_end = false;
    if (give_up_cache(c) < 0)
        return -1;
    return below->truncate(handle, length);
}

int cached_close(int handle) {
    file_cache *c = cache_of(handle);
    if (c == nullptr)
        return below->close(handle);
    give_up_cache(c);
    bool failed = c->failed;
    c->handle = -1;
    int closed = below->close(handle);
    return failed || closed < 0 ? -1 : 0;
}

void cached_pause(int milliseconds) {
    below->pause(milliseconds);
}

int cached_try_lock(int handle, bool wait) {
    int held = below->try_lock(handle, wait);
    if (held != 0)
        return held;
    file_cache *c = cache_of(handle);
    if (c != nullptr)
        c->held_alone = true;
    return 0;
}

int cached_open_temporary() {
    int handle = below->open_temporary();
    if (handle >= 0)
        take_cache(handle, writing_block);
    return handle;
}

int cached_flush(int handle) {
    file_cache *c = cache_of(handle);
    if (c == nullptr)
        return below->flush(handle);
    int given_up = give_up_cache(c);
    int passed_on = below->flush(handle);
    return given_up < 0 || passed_on < 0 || c->failed ? -1 : 0;
}

// What the block holds reaches the file first, and a failure to pass it on
// is one to reach the disk.
int cached_sync(int handle) {
    int flushed = cached_flush(handle);
    int synced = below->sync(handle);
    return flushed < 0 || synced < 0 ? -1 : 0;
}

int passed_is_char_device(int handle) { return below->is_char_device(handle); }
int passed_is_regular_file(int handle) { return below->is_regular_file(handle); }
int passed_is_terminal(int handle) { return below->is_terminal(handle); }
int passed_same_file(const char *a, const char *b) { return below->same_file(a, b); }
int passed_identity(int handle, file_identity *id) { return below->identity(handle, id); }
int passed_sync_directory(const char *path) { return below->sync_directory(path); }
int passed_remove(const char *path) { return below->remove(path); }
int passed_own_name(int handle, const char *named, char *name, size_t size) {
    return below->own_name(handle, named, name, size);
}
int passed_look(const char *path, found_file *found) { return below->look(path, found); }
uint64_t passed_running_user() { return below->running_user(); }
int passed_hold_stops() { return below->hold_stops(); }
int passed_pending_stop() { return below->pending_stop(); }
int passed_make_folder(const char *path) { return below->make_folder(path); }

// A file made beside another is written like any other.
int cached_create_beside(const char *path, int like) {
    int handle = below->create_beside(path, like);
    if (handle >= 0)
        take_cache(handle, writing_block);
    return handle;
}

const file_ops cached_ops = {
    cached_open,
    cached_read,
    cached_write,
    cached_seek,
    cached_truncate,
    cached_close,
    passed_is_char_device,
    passed_is_regular_file,
    passed_is_terminal,
    passed_same_file,
    cached_try_lock,
    cached_pause,
    passed_identity,
    cached_open_temporary,
    cached_flush,
    cached_sync,
    passed_sync_directory,
    passed_remove,
    passed_own_name,
    passed_look,
    cached_create_beside,
    passed_running_user,
    passed_hold_stops,
    passed_pending_stop,
    passed_make_folder,
};

} // namespace

const file_ops *block_cache_over(const file_ops *layer) {
    below = layer;
    for (file_cache &c : caches)
        c.handle = -1;
    return &cached_ops;
}
