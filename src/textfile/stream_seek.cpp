// Positions: the logical end a text file's end mark makes, moves of the
// stream within its buffer or of the handle, rewinding (to the copy of a
// piped file, when it kept one) and cutting a file to a length.
#include <cstring>

#include "stream_internal.h"

namespace {

// DOS editors pad a text file with 0x1A up to the end of a 128-byte record,
// so the end mark is searched for among the last 128 bytes only.
const int end_search_size = 128;

int64_t handle_position(const stream *s) {
    return files->seek(s->handle, 0, 1);
}

static_assert(end_search_size == stream_end_search_size, "the tail a stream_end holds");

// The length of the file, the position of the first end mark among its last
// bytes (or the length), the bytes from there to the length and the bytes
// before it. The handle is put back where it stood.
int search_end(const stream *s, stream_end *end) {
    int64_t saved = handle_position(s);
    int64_t length = files->seek(s->handle, 0, 2);
    if (saved < 0 || length < 0)
        return -1;
    // The window before the end mark is read with the bytes it is looked for in.
    const int64_t reach = end_search_size + stream_end_window_size;
    int64_t from = length > reach ? length - reach : 0;
    unsigned char bytes[reach];
    int64_t n = -1;
    if (files->seek(s->handle, from, 0) == from)
        n = files->read(s->handle, bytes, static_cast<size_t>(length - from));
    files->seek(s->handle, saved, 0);
    end->length = length;
    end->logical_end = length;
    end->tail_length = 0;
    end->window_length = 0;
    // Bytes that cannot be read hold no end mark we could find.
    if (n < 0)
        return 0;
    int64_t window = length > end_search_size ? length - end_search_size : 0;
    int64_t searched = from + n > window ? from + n - window : 0;
    const unsigned char *tail = bytes + (window - from);
    const void *mark = searched > 0 ? std::memchr(tail, end_mark, static_cast<size_t>(searched)) : nullptr;
    int64_t at = mark != nullptr ? window + (static_cast<const unsigned char *>(mark) - tail) : from + n;
    end->logical_end = at;
    end->tail_length = static_cast<size_t>(from + n - at);
    std::memcpy(end->tail, bytes + (at - from), end->tail_length);
    const int64_t window_size = stream_end_window_size;
    int64_t before = at - from < window_size ? at - from : window_size;
    end->window_length = static_cast<size_t>(before);
    std::memcpy(end->window, bytes + (at - from - before), end->window_length);
    return 0;
}

int64_t logical_end(const stream *s) {
    stream_end end;
    return search_end(s, &end) == 0 ? end.logical_end : -1;
}

int64_t file_end(const stream *s) {
    if (s->flags & flag_binary)
        return files->seek(s->handle, 0, 2);
    return logical_end(s);
}

// Moves inside the bytes already read into the buffer when the target lies
// among them; 0 when it did. A buffer that holds none (a reading that met
// its end) need not ask the handle where it stands.
int move_in_read_ahead(stream *s, int64_t target) {
    int filled = s->position + s->count;
    if (!(s->flags & flag_read_ahead) || filled == 0)
        return -1;
    int64_t after = handle_position(s);
    if (after < 0)
        return -1;
    int64_t start = after - filled;
    if (target < start || target > after)
        return -1;
    s->position = static_cast<int>(target - start);
    s->count = filled - s->position;
    check(s);
    return 0;
}

} // namespace

int read_copy_from_now_on(stream *s) {
    if (!(s->flags & flag_keeps_copy) || s->copy < 0)
        return 0;
    // Bytes the file layer took for the copy and could not pass on are lost.
    int whole = files->flush(s->copy);
    files->close(s->handle);
    s->handle = s->copy;
    s->copy = -1;
    s->flags &= ~(flag_keeps_copy | flag_not_regular);
    empty_buffer(s);
    return whole;
}

int stream_seek(stream *s, int64_t offset, int whence) {
    if (!usable(s))
        return -1;
    int64_t target = offset;
    if (whence == 2) {
        // The end must count the bytes still waiting in the buffer.
        write_out(s);
        if (s->flags & flag_not_regular)
            return offset == 0 ? 0 : -1;
        int64_t end = file_end(s);
        if (end < 0)
            return -1;
        target = end + offset;
    } else if (whence != 0) {
        return -1;
    }
    // Bytes taken from here on are no reading from the first byte.
    s->flags &= ~flag_reading_again;
    if (move_in_read_ahead(s, target) == 0)
        return 0;
    write_out(s);
    empty_buffer(s);
    s->flags &= ~flag_eof;
    if (target == 0)
        s->taken = byte_sum{};
    return files->seek(s->handle, target, 0) < 0 ? -1 : 0;
}

int64_t stream_tell(stream *s) {
    if (!usable(s))
        return -1;
    int64_t here = handle_position(s);
    if (here < 0)
        return -1;
    if (s->flags & flag_pending)
        return here + s->position;
    if (s->flags & flag_read_ahead)
        return here - s->count;
    return here;
}

int stream_rewind(stream *s) {
    if (!usable(s))
        return -1;
    bool read_to_end = (s->flags & (flag_eof | flag_error)) == flag_eof;
    byte_sum first = s->taken;
    int copied = read_copy_from_now_on(s);
    int moved = stream_seek(s, 0, 0);
    s->flags &= ~(flag_eof | flag_error | flag_reading_again);
    // A rewind inside the bytes read ahead keeps them: they are the first
    // bytes of the file, all that was taken, and are taken again as they are.
    if (!(s->flags & flag_read_ahead))
        s->taken = byte_sum{};
    if (read_to_end) {
        s->first_taken = first;
        s->flags |= flag_reading_again;
    }
    if (copied == 0 && moved == 0)
        return 0;
    // A stream that cannot give its bytes again gives none.
    s->flags |= flag_eof | flag_error;
    return -1;
}

int stream_find_end(stream *s, stream_end *end) {
    if (!usable(s) || (s->flags & flag_not_regular))
        return -1;
    write_out(s);
    return search_end(s, end);
}

int stream_restore(stream *s, int64_t length, const void *tail, size_t count) {
    if (stream_truncate(s, length) != 0)
        return -1;
    if (count > 0 && files->write(s->handle, tail, count) != static_cast<int64_t>(count))
        return -1;
    return files->sync(s->handle);
}

int64_t stream_read_at(stream *s, int64_t offset, void *buffer, size_t count) {
    if (!usable(s) || offset < 0)
        return -1;
    write_out(s);
    give_back_read_ahead(s);
    int64_t saved = handle_position(s);
    if (saved < 0 || files->seek(s->handle, offset, 0) != offset)
        return -1;
    unsigned char *to = static_cast<unsigned char *>(buffer);
    size_t done = 0;
    int64_t n = 0;
    while (done < count && (n = files->read(s->handle, to + done, count - done)) > 0)
        done += static_cast<size_t>(n);
    bool back = files->seek(s->handle, saved, 0) == saved;
    return n < 0 || !back ? -1 : static_cast<int64_t>(done);
}

int stream_truncate(stream *s, int64_t length) {
    if (!usable(s))
        return -1;
    empty_buffer(s);
    s->flags &= ~flag_eof;
    if (s->flags & flag_not_regular)
        return 0;
    // A file of that length already is left as it is: a cut that changes
    // no byte still costs the file system (one cut to 0 makes the close
    // write the whole file out), and the handle is left at the cut as well.
    if (length >= 0 && files->seek(s->handle, 0, 2) == length)
        return 0;
    if (files->truncate(s->handle, length) < 0)
        return -1;
    return files->seek(s->handle, length, 0) < 0 ? -1 : 0;
}
