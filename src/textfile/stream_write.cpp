// Writing with the text rules: LF written as CR LF, bytes gathered in the
// buffer and written out when it is full, one formatted output dropped after
// its first failed byte, and lines formed where the buffer will write them.
// A character device is written a line at a time: each formatted output is
// written when it ends, and within one each line when its LF is put, so that
// a terminal shows every line whole as it comes, at the cost of one call a
// line rather than one a byte.
#include <cstdarg>
#include <cstring>

#include "stream_internal.h"

void empty_buffer(stream *s) {
    s->flags &= ~(flag_read_ahead | flag_pending);
    s->position = 0;
    s->count = 0;
    s->room = 0;
}

int write_out(stream *s) {
    if (!(s->flags & flag_pending))
        return 0;
    int64_t length = s->position;
    if (s->flags & flag_append)
        files->seek(s->handle, 0, 2);
    int64_t written = files->write(s->handle, s->buffer, static_cast<size_t>(length));
    empty_buffer(s);
    if (written != length) {
        s->flags |= flag_error;
        return -1;
    }
    return 0;
}

void give_back_read_ahead(stream *s) {
    if (!(s->flags & flag_read_ahead))
        return;
    if (s->count > 0)
        files->seek(s->handle, -static_cast<int64_t>(s->count), 1);
    empty_buffer(s);
}

namespace {

// A buffer that holds no bytes to write made ready for them: a block's
// worth, a device's too (a longer line goes to it in pieces of that).
void make_ready_for_writing(stream *s) {
    if (!(s->flags & flag_pending)) {
        s->position = 0;
        s->room = stream_buffer_size;
        s->flags |= flag_pending;
    }
}

int put_raw_byte(stream *s, unsigned char byte) {
    give_back_read_ahead(s);
    if ((s->flags & flag_pending) && s->room == 0 && write_out(s) < 0)
        return -1;
    make_ready_for_writing(s);
    s->buffer[s->position++] = byte;
    s->room--;
    check(s);
    return 0;
}

// A terminal's line is written when its LF is put, and a formatted output
// when it ends, so that a person sees each line whole as it comes. Any other
// device (the null device, a printer port) has no reader waiting on a line
// and is written in full blocks like a file. A device is asked once whether
// it is a terminal, at its first line.
int end_device_line(stream *s) {
    if (!(s->flags & flag_device))
        return 0;
    if (!(s->flags & flag_terminal_known))
        s->flags |= files->is_terminal(s->handle) == 1 ? flag_terminal_known | flag_terminal : flag_terminal_known;
    return (s->flags & flag_terminal) ? write_out(s) : 0;
}

// One byte of a formatted output, by the text rules. 0, or -1.
int put_text_byte(stream *s, unsigned char byte) {
    if (!usable(s))
        return -1;
    if (!(s->flags & flag_write)) {
        s->flags |= flag_error;
        return -1;
    }
    if (byte == line_feed && !(s->flags & flag_binary) && put_raw_byte(s, carriage_return) < 0)
        return -1;
    if (put_raw_byte(s, byte) < 0)
        return -1;
    return byte == line_feed ? end_device_line(s) : 0;
}

// Bytes into a buffered stream, none of them a LF of a text stream, as
// they would go one by one: a full buffer is written out before
// the next byte, and a failed write drops the rest. 0, or -1.
int put_run(stream *s, const unsigned char *bytes, size_t count) {
    while (count > 0) {
        if ((s->flags & flag_pending) && s->room == 0 && write_out(s) < 0)
            return -1;
        make_ready_for_writing(s);
        size_t n = count < static_cast<size_t>(s->room) ? count : static_cast<size_t>(s->room);
        std::memcpy(s->buffer + s->position, bytes, n);
        s->position += static_cast<int>(n);
        s->room -= static_cast<int>(n);
        bytes += n;
        count -= n;
    }
    return 0;
}

void print_string(stream *s, const char *text, int *failed) {
    for (; !*failed && *text != '\0'; text++)
        if (put_text_byte(s, static_cast<unsigned char>(*text)) < 0)
            *failed = 1;
}

void print_byte(stream *s, char byte, int *failed) {
    if (!*failed && put_text_byte(s, static_cast<unsigned char>(byte)) < 0)
        *failed = 1;
}

} // namespace

int stream_write(stream *s, const char *bytes, size_t count) {
    for (size_t i = 0; i < count; i++)
        if (put_text_byte(s, static_cast<unsigned char>(bytes[i])) < 0)
            return -1;
    return count > 0 ? end_device_line(s) : 0;
}

char *stream_line_room(stream *s, size_t room) {
    // Mostly the buffer already holds bytes to write.
    const unsigned usual = flag_in_use | flag_write | flag_pending;
    if (room > formed_line_room)
        return nullptr;
    if (s != nullptr && (s->flags & (usual | flag_binary)) == usual)
        return reinterpret_cast<char *>(s->buffer + s->position);
    if (!usable(s) || (s->flags & flag_binary) || !(s->flags & flag_write))
        return nullptr;
    give_back_read_ahead(s);
    make_ready_for_writing(s);
    return reinterpret_cast<char *>(s->buffer + s->position);
}

char *stream_write_formed_line(stream *s, size_t length) {
    // After a failed write the buffer holds nothing to write, and the line
    // was formed at its start.
    make_ready_for_writing(s);
    unsigned char *line = s->buffer + s->position;
    line[length] = carriage_return;
    line[length + 1] = line_feed;
    size_t total = length + 2;
    if (total <= static_cast<size_t>(s->room)) {
        s->position += static_cast<int>(total);
        s->room -= static_cast<int>(total);
    } else {
        // The line fills the block: what goes past it follows as put_run
        // puts it, after the block is written out. It lies beyond the block,
        // where the block's bytes never reach.
        size_t first = static_cast<size_t>(s->room);
        s->position += s->room;
        s->room = 0;
        put_run(s, line + first, total - first);
    }
    check(s);
    end_device_line(s);
    // The write position never passes the block, so the room stream_line_room
    // offered from it is there again.
    return reinterpret_cast<char *>(s->buffer + s->position);
}

int stream_print(stream *s, const char *format, ...) {
    if (format == nullptr)
        return -1;
    va_list arguments;
    va_start(arguments, format);
    int failed = 0;
    for (const char *f = format; !failed && *f != '\0'; f++) {
        if (f[0] == '%' && f[1] == 's') {
            const char *text = va_arg(arguments, const char *);
            print_string(s, text != nullptr ? text : "", &failed);
            f++;
        } else if (f[0] == '%' && f[1] == '%') {
            print_byte(s, '%', &failed);
            f++;
        } else {
            print_byte(s, *f, &failed);
        }
    }
    va_end(arguments);
    if (!failed && usable(s) && end_device_line(s) < 0)
        failed = 1;
    return failed ? -1 : 0;
}

int stream_flush(stream *s) {
    if (!usable(s))
        return -1;
    int written = write_out(s);
    int passed_on = files->flush(s->handle);
    return written < 0 || passed_on < 0 ? -1 : 0;
}

int stream_sync(stream *s) {
    if (!usable(s))
        return -1;
    int written = write_out(s);
    // A pipe or a device has no disk of its own to reach.
    if (s->flags & flag_not_regular)
        return written < 0 || files->flush(s->handle) < 0 ? -1 : 0;
    int synced = files->sync(s->handle);
    return written < 0 || synced < 0 ? -1 : 0;
}
