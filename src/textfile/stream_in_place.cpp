// The usual line taken where it stands among the bytes read ahead, and the
// next block joined behind them when the line goes on past them.
#include <cstring>

#include "scan.h"
#include "stream_internal.h"

namespace {

// The refill that reading the bytes read ahead would make next, made now,
// with those bytes kept before the new block: the same reads of the file,
// and the same bytes delivered in the same order, with the end-of-file
// indicator consulted as before. 0, or -1 when the read got nothing, which
// leaves the bytes read ahead to be delivered and refuses every later
// refill, as the refill after them would; -1 too, with nothing read, when
// they would leave no room for a block.
int join_next_block(stream *s) {
    if ((s->flags & flag_eof) || s->count > s->size)
        return -1;
    std::memmove(s->buffer, s->buffer + s->position, static_cast<size_t>(s->count));
    s->position = 0;
    int64_t n = read_block(s, s->buffer + s->count);
    if (n < 0)
        return -1;
    s->count += static_cast<int>(n);
    check(s);
    return 0;
}

// The first byte of from[i, end) that ends a line or that a rule acts on:
// LF, CR, NUL or the end mark; end when there is none. Only bytes before
// end decide, so the scan trusts no byte that was not read ahead.
int next_line_stop(const unsigned char *from, int i, int end) {
    return static_cast<int>(scan_to_stop_within<line_stops>(from, static_cast<size_t>(i), static_cast<size_t>(end)));
}

// The line taken: its text, from[0, length), and the end that follows it,
// taken bytes in all, every one of them read ahead.
int take_in_place(stream *s, padded_text *line, int length, int taken) {
    line->text = reinterpret_cast<const char *>(s->buffer + s->position);
    line->length = static_cast<size_t>(length);
    s->position += taken;
    s->count -= taken;
    check(s);
    return 0;
}

// stream_gets stores at most n - 1 bytes, the LF among them, so the text is
// at most n - 2 bytes: a stop must lie below this.
int line_limit(const stream *s, int n) {
    return s->count < n - 1 ? s->count : n - 1;
}

// A CR that ends the bytes read ahead: the LF of a CR LF may begin the next
// block.
__attribute__((noinline)) int take_line_across_cr(stream *s, padded_text *line, int i) {
    if (join_next_block(s) != 0 || i + 1 >= s->count)
        return -1;
    return s->buffer[i + 1] == line_feed ? take_in_place(s, line, i, i + 2) : -1;
}

// The line whose text runs from[0, i), i < line_limit(s, n), when from[i]
// ends it as a line of its own.
int take_line_at_stop(stream *s, padded_text *line, int i) {
    const unsigned char *from = s->buffer + s->position;
    if (from[i] == line_feed)
        return take_in_place(s, line, i, i + 1);
    if (from[i] != carriage_return)
        return -1;
    if (i + 1 < s->count)
        return from[i + 1] == line_feed ? take_in_place(s, line, i, i + 2) : -1;
    return take_line_across_cr(s, line, i);
}

// Every byte read ahead, scanned of them, is one the rules pass: while the
// line still fits, it goes on in the next block, joined to them.
__attribute__((noinline)) int take_line_across_blocks(stream *s, int n, padded_text *line, int scanned) {
    for (;;) {
        if (scanned == n - 1 || join_next_block(s) != 0)
            return -1;
        int limit = line_limit(s, n);
        int i = next_line_stop(s->buffer, scanned, limit);
        if (i < limit)
            return take_line_at_stop(s, line, i);
        scanned = limit;
    }
}

} // namespace

int stream_take_line_in_place(stream *s, int n, padded_text *line) {
    const unsigned usual = flag_in_use | flag_read_ahead;
    if (s == nullptr || (s->flags & (usual | flag_binary | flag_device)) != usual || s->count < 0)
        return -1;
    check(s);
    // With no byte read ahead left, limit is 0 and the line is looked for in
    // the next block alone.
    int limit = line_limit(s, n);
    int i = next_line_stop(s->buffer + s->position, 0, limit);
    if (i < limit)
        return take_line_at_stop(s, line, i);
    return take_line_across_blocks(s, n, line, limit);
}

int stream_read_ahead(stream *s, padded_text *window) {
    const unsigned usual = flag_in_use | flag_read_ahead;
    if (s == nullptr || (s->flags & (usual | flag_binary | flag_device)) != usual || s->count <= 0)
        return -1;
    check(s);
    window->text = reinterpret_cast<const char *>(s->buffer + s->position);
    window->length = static_cast<size_t>(s->count);
    return 0;
}

void stream_pass_over_line(stream *s, size_t taken) {
    s->position += static_cast<int>(taken);
    s->count -= static_cast<int>(taken);
    check(s);
}
