// Reading with the text rules: blocks into the buffer, CR dropped, the end
// mark ending the text, lines taken into a caller's buffer; and the check
// that a text read again after a rewind is the one read before.
#include "stream_internal.h"

void reading_ended(stream *s) {
    if (!(s->flags & flag_reading_again))
        return;
    s->flags &= ~flag_reading_again;
    if (!same_bytes_summed(s->taken, s->first_taken))
        s->flags |= flag_error;
}

namespace {

// A pipe hands its bytes over as the writer sends them, often fewer than
// were asked for. Each read here waits for the whole count, as a file gives
// it, so that the text the reads make up (where an end mark ends it) is the
// one the same bytes give from a file.
int64_t read_whole_count(stream *s, unsigned char *to) {
    size_t done = 0;
    size_t wanted = static_cast<size_t>(s->size);
    while (done < wanted) {
        int64_t n = files->read(s->handle, to + done, wanted - done);
        if (n < 0)
            return done > 0 ? static_cast<int64_t>(done) : -1;
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

// A stream that cannot go back to its first byte keeps what it reads in an
// unnamed file of its own, which a rewind then reads instead. A copy that
// cannot be made fails the read.
int64_t read_keeping_copy(stream *s, unsigned char *to) {
    int64_t n = read_whole_count(s, to);
    if (n <= 0)
        return n;
    if (s->copy < 0)
        s->copy = files->open_temporary();
    if (s->copy < 0 || files->write(s->copy, to, static_cast<size_t>(n)) != n)
        return -1;
    return n;
}

// Takes bytes for stream_gets from the read-ahead bytes, by the text rules:
// a CR is dropped, the end mark ends the text, and every byte taken, the
// dropped and the ending ones too, is gone from the buffer. Stops after a LF
// or when room is used up; returns the bytes stored and sets *ended when the
// text ended.
int take_line_bytes(stream *s, char *to, int room, bool *ended) {
    const unsigned char *from = s->buffer + s->position;
    bool text = !(s->flags & flag_binary);
    int taken = 0;
    int stored = 0;
    while (taken < s->count && stored < room) {
        unsigned char byte = from[taken++];
        // Every byte above the end mark is one no rule acts on.
        if (byte > end_mark) {
            to[stored++] = static_cast<char>(byte);
            continue;
        }
        if (text && byte == carriage_return)
            continue;
        if (text && byte == end_mark) {
            s->flags |= flag_eof;
            reading_ended(s);
            *ended = true;
            break;
        }
        to[stored++] = static_cast<char>(byte);
        if (byte == line_feed)
            break;
    }
    s->position += taken;
    s->count -= taken;
    return stored;
}

} // namespace

// A failed read ends the text like the end of the file, but stays visible
// through the error indicator. The window's stop is written after every
// read, also after one that got nothing and may have left anything in to.
int64_t read_block(stream *s, unsigned char *to) {
    int64_t n = (s->flags & flag_keeps_copy) ? read_keeping_copy(s, to)
                                             : files->read(s->handle, to, static_cast<size_t>(s->size));
    if (n <= 0) {
        to[0] = window_stop;
        s->flags |= n < 0 ? flag_eof | flag_error : flag_eof;
        reading_ended(s);
        return -1;
    }
    to[n] = window_stop;
    add_bytes(&s->taken, to, static_cast<size_t>(n));
    return n;
}

int refill(stream *s) {
    if (s->flags & flag_eof) {
        reading_ended(s);
        return -1;
    }
    if (!(s->flags & flag_read)) {
        s->flags |= flag_error;
        return -1;
    }
    if (write_out(s) < 0)
        return -1;
    empty_buffer(s);
    int64_t n = read_block(s, s->buffer);
    if (n < 0)
        return -1;
    s->flags |= flag_read_ahead;
    s->count = static_cast<int>(n);
    return 0;
}

char *stream_gets(char *buffer, int n, stream *s) {
    int stored;
    return stream_gets_counted(buffer, n, s, &stored);
}

char *stream_gets_counted(char *buffer, int n, stream *s, int *count) {
    *count = 0;
    if (buffer == nullptr || n <= 0)
        return nullptr;
    int stored = 0;
    bool ended = !usable(s) && n > 1;
    while (!ended && stored < n - 1) {
        check(s);
        // Bounded by the bytes read ahead: a count that is not positive
        // refills rather than takes.
        if (s->count <= 0 && refill(s) < 0) {
            ended = true;
            break;
        }
        stored += take_line_bytes(s, buffer + stored, n - 1 - stored, &ended);
        if (stored > 0 && buffer[stored - 1] == '\n')
            break;
    }
    buffer[stored] = '\0';
    if (stored == 0 && ended)
        return nullptr;
    *count = stored;
    return buffer;
}

int stream_eof(const stream *s) {
    return usable(s) && (s->flags & flag_eof) ? 1 : 0;
}

int stream_error(const stream *s) {
    return usable(s) && (s->flags & flag_error) ? 1 : 0;
}
