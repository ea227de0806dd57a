// DOS text streams over the file layer.
//
// Each entry of the table owns one fixed buffer. The buffer holds either bytes
// read ahead or bytes not yet written, never both. The text rules sit above
// the buffer, so a position always counts the bytes of the file.
#include "stream.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "scan.h"

// Every flag a stream carries.
enum stream_flag : unsigned {
    flag_in_use = 1u << 0,
    flag_read = 1u << 1,        // reading allowed
    flag_write = 1u << 2,       // writing allowed
    flag_eof = 1u << 3,         // end-of-file indicator
    flag_error = 1u << 4,       // error indicator
    flag_binary = 1u << 5,      // no text rules
    flag_read_ahead = 1u << 6,  // the buffer holds bytes read ahead
    flag_pending = 1u << 7,     // the buffer holds bytes not yet written
    flag_append = 1u << 8,      // every handle write goes to the physical end
    flag_unbuffered = 1u << 9,  // a character device: one byte at a time
    flag_not_regular = 1u << 10, // a device or pipe: it has no end to search
    flag_keeps_copy = 1u << 11, // read from a pipe: what it reads is copied for a rewind
};

struct stream {
    unsigned flags;
    int handle;
    unsigned char *buffer;
    int size;     // 1024, or 1 for an unbuffered stream
    int position; // next byte in the buffer
    int count;    // read-ahead bytes not yet delivered
    int room;     // room left for bytes to write
    int copy;     // with flag_keeps_copy: the handle of the copy, -1 until the first read
    unsigned char spare;
};

namespace {

const int standard_streams = 5;
const unsigned char carriage_return = 0x0d;
const unsigned char line_feed = 0x0a;
const unsigned char end_mark = 0x1a;
// DOS editors pad a text file with 0x1A up to the end of a 128-byte record,
// so the end mark is searched for among the last 128 bytes only.
const int end_search_size = 128;

const file_ops *files;
stream table[stream_table_size];
// Padded, so that a line taken where it stands is a padded text and a scan
// may load a block at any byte read ahead. A stream reads and writes 1024
// bytes at a time; the rest is room for the next block read after the unread
// end of the last one (see join_next_block), and for a line formed in place
// after the bytes written (see stream_line_room).
enum { buffer_capacity = 4 * stream_buffer_size };
static_assert(buffer_capacity >= 2 * stream_buffer_size &&
                  buffer_capacity >= stream_buffer_size + stream_formed_line_limit + 2,
              "room for a joined block, and for a formed line");
padded_buffer<buffer_capacity> buffers[stream_table_size];

bool usable(const stream *s)
{
    return s != nullptr && (s->flags & flag_in_use);
}

// What every operation may rely on and must leave behind: the buffer holds
// bytes read ahead or bytes to write, never both; the bytes read ahead lie
// within the buffer, and none are counted that are not there; the room to
// write never runs past the buffer. A failed read or write changes none of
// this: it empties the buffer or leaves it as it was. Checked in debug and
// sanitizer builds, where a broken invariant ends the run at once.
#if !defined(NDEBUG) || defined(TOVREK_SANITIZE)
void check(const stream *s)
{
    int capacity = s->size == 1 ? 1 : buffer_capacity;
    bool sound = s->position >= 0 && s->count >= 0 && s->room >= 0 &&
                 s->position + s->count <= capacity && s->position + s->room <= capacity &&
                 !((s->flags & flag_read_ahead) && (s->flags & flag_pending)) &&
                 (s->count == 0 || (s->flags & flag_read_ahead)) &&
                 (s->room == 0 || (s->flags & flag_pending));
    if (!sound)
        std::abort();
}
#else
inline void check(const stream *) {}
#endif

void set_up_entry(stream *s, int handle, unsigned flags)
{
    int index = static_cast<int>(s - table);
    s->flags = flags | flag_in_use;
    s->handle = handle;
    if (files->is_char_device(handle))
        s->flags |= flag_unbuffered;
    if (!files->is_regular_file(handle))
        s->flags |= flag_not_regular;
    if (s->flags & flag_unbuffered) {
        s->buffer = &s->spare;
        s->size = 1;
    } else {
        s->buffer = reinterpret_cast<unsigned char *>(buffers[index].bytes);
        s->size = stream_buffer_size;
    }
    s->position = 0;
    s->count = 0;
    s->room = 0;
    s->copy = -1;
}

void empty_buffer(stream *s)
{
    s->flags &= ~(flag_read_ahead | flag_pending);
    s->position = 0;
    s->count = 0;
    s->room = 0;
}

// Writes the pending bytes; when not all of them reach the file they are
// dropped all the same and the error indicator is set.
int write_out(stream *s)
{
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

// Moves the handle back over the bytes read ahead but not delivered, so that
// a write lands where the reader stands.
void give_back_read_ahead(stream *s)
{
    if (!(s->flags & flag_read_ahead))
        return;
    if (s->count > 0)
        files->seek(s->handle, -static_cast<int64_t>(s->count), 1);
    empty_buffer(s);
}

// A pipe hands its bytes over as the writer sends them, often fewer than
// were asked for. Each read here waits for the whole count, as a file gives
// it, so that the text the reads make up (where an end mark ends it) is the
// one the same bytes give from a file.
int64_t read_whole_count(stream *s, unsigned char *to)
{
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
int64_t read_keeping_copy(stream *s, unsigned char *to)
{
    int64_t n = read_whole_count(s, to);
    if (n <= 0)
        return n;
    if (s->copy < 0)
        s->copy = files->open_temporary();
    if (s->copy < 0 || files->write(s->copy, to, static_cast<size_t>(n)) != n)
        return -1;
    return n;
}

// The next block of the file into to: its byte count, or -1 after setting
// the indicators of a read that got nothing. A failed read ends the text like
// the end of the file, but stays visible through the error indicator.
int64_t read_block(stream *s, unsigned char *to)
{
    int64_t n = (s->flags & flag_keeps_copy) ? read_keeping_copy(s, to)
                                             : files->read(s->handle, to, static_cast<size_t>(s->size));
    if (n <= 0) {
        s->flags |= n < 0 ? flag_eof | flag_error : flag_eof;
        return -1;
    }
    return n;
}

int refill(stream *s)
{
    if (s->flags & flag_eof)
        return -1;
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

// The refill that reading the bytes read ahead would make next, made now,
// with those bytes kept before the new block: the same reads of the file,
// and the same bytes delivered in the same order, with the end-of-file
// indicator consulted as before. Only a buffered text stream whose bytes read
// ahead hold no end mark takes it (an end mark sets the indicator, and after
// it the rest of its block is all that may be delivered). 0, or -1 when the
// read got nothing, which leaves the bytes read ahead to be delivered and
// refuses every later refill, as the refill after them would; -1 too, with
// nothing read, when they would leave no room for a block.
int join_next_block(stream *s)
{
    if ((s->flags & flag_eof) || s->count > s->size)
        return -1;
    std::memmove(s->buffer, s->buffer + s->position, static_cast<size_t>(s->count));
    s->position = 0;
    int64_t n = read_block(s, s->buffer + s->count);
    if (n < 0)
        return -1;
    s->count += static_cast<int>(n);
    return 0;
}

int next_raw_byte(stream *s)
{
    check(s);
    if (s->count <= 0 && refill(s) < 0)
        return -1;
    s->count--;
    return s->buffer[s->position++];
}

int put_raw_byte(stream *s, unsigned char byte)
{
    give_back_read_ahead(s);
    if ((s->flags & flag_pending) && s->room == 0 && write_out(s) < 0)
        return -1;
    if (!(s->flags & flag_pending)) {
        s->position = 0;
        s->room = s->size;
    }
    s->buffer[s->position++] = byte;
    s->room--;
    s->flags |= flag_pending;
    if (s->flags & flag_unbuffered)
        return write_out(s);
    return 0;
}

int64_t handle_position(const stream *s)
{
    return files->seek(s->handle, 0, 1);
}

// The position of the first end mark among the last bytes of the file, or
// its length. The handle is put back where it stood.
int64_t logical_end(const stream *s)
{
    int64_t saved = handle_position(s);
    int64_t length = files->seek(s->handle, 0, 2);
    if (saved < 0 || length < 0)
        return -1;
    int64_t window = length > end_search_size ? length - end_search_size : 0;
    unsigned char tail[end_search_size];
    int64_t n = -1;
    if (files->seek(s->handle, window, 0) == window)
        n = files->read(s->handle, tail, sizeof tail);
    files->seek(s->handle, saved, 0);
    // A tail that cannot be read has no end mark we could find.
    if (n < 0)
        return length;
    const void *mark = std::memchr(tail, end_mark, static_cast<size_t>(n));
    if (mark != nullptr)
        return window + (static_cast<const unsigned char *>(mark) - tail);
    return window + n;
}

int64_t file_end(const stream *s)
{
    if (s->flags & flag_binary)
        return files->seek(s->handle, 0, 2);
    return logical_end(s);
}

// Moves inside the bytes already read into the buffer when the target lies
// among them; 0 when it did.
int move_in_read_ahead(stream *s, int64_t target)
{
    if (!(s->flags & flag_read_ahead))
        return -1;
    int64_t after = handle_position(s);
    if (after < 0)
        return -1;
    int filled = s->position + s->count;
    int64_t start = after - filled;
    if (target < start || target > after)
        return -1;
    s->position = static_cast<int>(target - start);
    s->count = filled - s->position;
    return 0;
}

stream *free_entry()
{
    for (int i = 0; i < stream_table_size; i++)
        if (!(table[i].flags & flag_in_use))
            return &table[i];
    return nullptr;
}

unsigned mode_flags(const char *mode)
{
    unsigned flags = 0;
    switch (mode[0]) {
    case 'r':
        flags = flag_read;
        break;
    case 'w':
    case 'a':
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

file_open_how open_how(char first, unsigned flags)
{
    if (first == 'r')
        return (flags & flag_write) ? file_open_read_write : file_open_read;
    if (first == 'w')
        return (flags & flag_read) ? file_open_create_empty : file_open_write_empty;
    return file_open_create_keep;
}

// A stream that may change a regular file holds it alone from its open on,
// before it cuts or writes anything, so that two runs on one library take
// turns instead of writing into each other's parts.
int hold_alone(stream *s)
{
    if (!(s->flags & flag_write) || (s->flags & flag_not_regular))
        return 0;
    return files->lock(s->handle);
}

// A reader of a pipe, a FIFO or a terminal cannot go back to the first byte
// for a second reading; it keeps a copy instead. A regular file always can.
void keep_copy_when_unrepositionable(stream *s)
{
    if ((s->flags & flag_write) || !(s->flags & flag_not_regular))
        return;
    if (files->seek(s->handle, 0, 1) < 0)
        s->flags |= flag_keeps_copy;
}

stream *open_entry(const char *path, file_open_how how, unsigned flags)
{
    if (files == nullptr || path == nullptr)
        return nullptr;
    stream *s = free_entry();
    if (s == nullptr)
        return nullptr;
    int handle = files->open(path, how);
    if (handle < 0)
        return nullptr;
    set_up_entry(s, handle, flags);
    if (hold_alone(s) != 0) {
        files->close(handle);
        std::memset(s, 0, sizeof *s);
        return nullptr;
    }
    keep_copy_when_unrepositionable(s);
    return s;
}

// From a rewind on, the stream reads the copy of what it read, a file that
// can go back, and the pipe is let go. -1 when the copy lacks some of the
// bytes read: the file layer took them and could not pass them on.
int read_copy_from_now_on(stream *s)
{
    if (!(s->flags & flag_keeps_copy) || s->copy < 0)
        return 0;
    int whole = files->flush(s->copy);
    files->close(s->handle);
    s->handle = s->copy;
    s->copy = -1;
    s->flags &= ~(flag_keeps_copy | flag_not_regular);
    empty_buffer(s);
    return whole;
}

// An appended file loses its end mark and whatever follows it, so that the
// new text joins the old. Failures here leave the stream where it is.
// A file without an end mark near its end is left alone: a cut that changes
// no byte still costs the file system (see stream_truncate).
void cut_at_end(stream *s)
{
    int64_t length = files->seek(s->handle, 0, 2);
    if (stream_seek(s, 0, 2) < 0)
        return;
    int64_t end = stream_tell(s);
    if (end >= 0 && end != length)
        files->truncate(s->handle, end);
}

void print_string(stream *s, const char *text, int *failed)
{
    for (; !*failed && *text != '\0'; text++)
        if (stream_putc(static_cast<unsigned char>(*text), s) < 0)
            *failed = 1;
}

void print_byte(stream *s, char byte, int *failed)
{
    if (!*failed && stream_putc(static_cast<unsigned char>(byte), s) < 0)
        *failed = 1;
}

} // namespace

void stream_setup(const file_ops *file_layer)
{
    static const unsigned standard_flags[standard_streams] = {
        flag_read,                             // input, "r"
        flag_write,                            // output, "w"
        flag_write,                            // errors, "w"
        flag_read | flag_write | flag_binary,  // aux, "w+b"
        flag_write | flag_binary,              // printer, "wb"
    };
    files = file_layer;
    std::memset(table, 0, sizeof table);
    for (int i = 0; i < standard_streams; i++)
        set_up_entry(&table[i], i, standard_flags[i]);
}

stream *stream_standard(int index)
{
    if (index < 0 || index >= standard_streams)
        return nullptr;
    return &table[index];
}

stream *stream_open(const char *path, const char *mode)
{
    if (mode == nullptr)
        return nullptr;
    unsigned flags = mode_flags(mode);
    if (flags == 0)
        return nullptr;
    stream *s = open_entry(path, open_how(mode[0], flags), flags);
    if (s == nullptr || mode[0] != 'a')
        return s;
    // A device or a pipe has no end to search and nothing to cut.
    if (s->flags & flag_not_regular)
        return s;
    s->flags |= flag_append;
    cut_at_end(s);
    return s;
}

stream *stream_open_unemptied(const char *path)
{
    return open_entry(path, file_open_write_keep, flag_write);
}

int stream_close(stream *s)
{
    if (!usable(s))
        return -1;
    int written = write_out(s);
    int closed = files->close(s->handle);
    if ((s->flags & flag_keeps_copy) && s->copy >= 0)
        files->close(s->copy);
    std::memset(s, 0, sizeof *s);
    return written < 0 || closed < 0 ? -1 : 0;
}

int stream_getc(stream *s)
{
    if (!usable(s))
        return -1;
    for (;;) {
        int byte = next_raw_byte(s);
        if (byte < 0 || (s->flags & flag_binary))
            return byte;
        if (byte == carriage_return)
            continue;
        if (byte == end_mark) {
            s->flags |= flag_eof;
            return -1;
        }
        return byte;
    }
}

// Takes bytes for stream_gets from the read-ahead bytes, by the rules of
// stream_getc: a CR is dropped, the end mark ends the text, and every byte
// taken, the dropped and the ending ones too, is gone from the buffer. Stops
// after a LF or when room is used up; returns the bytes stored and sets
// *ended when the text ended.
static int take_line_bytes(stream *s, char *to, int room, bool *ended)
{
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

char *stream_gets(char *buffer, int n, stream *s)
{
    if (buffer == nullptr || n <= 0)
        return nullptr;
    int stored = 0;
    bool ended = !usable(s) && n > 1;
    while (!ended && stored < n - 1) {
        check(s);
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
    return buffer;
}

// The first byte of from[i, end) that ends a line or that a rule acts on: LF,
// CR, NUL or the end mark; end when there is none. Only bytes before end
// decide, so the scan trusts no byte that was not read ahead; the padding
// after the buffer lets the last block reach past them.
static inline int next_line_stop(const unsigned char *from, int i, int end)
{
    return static_cast<int>(scan_to_stop_within<line_stops>(from, static_cast<size_t>(i), static_cast<size_t>(end)));
}

// The line taken: its text, from[0, length), and the end that follows it,
// taken bytes in all, every one of them read ahead.
static int take_in_place(stream *s, padded_text *line, int length, int taken)
{
    line->text = reinterpret_cast<const char *>(s->buffer + s->position);
    line->length = static_cast<size_t>(length);
    s->position += taken;
    s->count -= taken;
    check(s);
    return 0;
}

// stream_gets stores at most n - 1 bytes, the LF among them, so the text
// is at most n - 2 bytes: a stop must lie below this.
static int line_limit(const stream *s, int n)
{
    return s->count < n - 1 ? s->count : n - 1;
}

// A CR that ends the bytes read ahead: the LF of a CR LF may begin the next
// block.
__attribute__((noinline)) static int take_line_across_cr(stream *s, padded_text *line, int i)
{
    if (join_next_block(s) != 0 || i + 1 >= s->count)
        return -1;
    return s->buffer[i + 1] == line_feed ? take_in_place(s, line, i, i + 2) : -1;
}

// The line whose text runs from[0, i), i < line_limit(s, n), when from[i]
// ends it as a line of its own.
static inline int take_line_at_stop(stream *s, padded_text *line, int i)
{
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
__attribute__((noinline)) static int take_line_across_blocks(stream *s, int n, padded_text *line, int scanned)
{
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

int stream_take_line_in_place(stream *s, int n, padded_text *line)
{
    const unsigned usual = flag_in_use | flag_read_ahead;
    if (s == nullptr || (s->flags & (usual | flag_binary | flag_unbuffered)) != usual || s->count < 0)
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

int stream_putc(int byte, stream *s)
{
    if (!usable(s))
        return -1;
    if (!(s->flags & flag_write)) {
        s->flags |= flag_error;
        return -1;
    }
    unsigned char b = static_cast<unsigned char>(byte);
    if (b == line_feed && !(s->flags & flag_binary) &&
        put_raw_byte(s, carriage_return) < 0)
        return -1;
    if (put_raw_byte(s, b) < 0)
        return -1;
    return b;
}

// A buffer that holds no bytes to write made ready for them.
static void make_ready_for_writing(stream *s)
{
    if (!(s->flags & flag_pending)) {
        s->position = 0;
        s->room = s->size;
        s->flags |= flag_pending;
    }
}

// A line's text and its CR LF, into a buffer known to have room for them.
static void put_text_and_line_end(stream *s, const void *text, size_t length)
{
    std::memcpy(s->buffer + s->position, text, length);
    s->buffer[s->position + length] = carriage_return;
    s->buffer[s->position + length + 1] = line_feed;
    s->position += static_cast<int>(length + 2);
    s->room -= static_cast<int>(length + 2);
}

int stream_write(stream *s, const char *bytes, size_t count)
{
    for (size_t i = 0; i < count; i++)
        if (stream_putc(static_cast<unsigned char>(bytes[i]), s) < 0)
            return -1;
    return 0;
}

// Bytes into a buffered stream, none of them a LF of a text stream, as
// stream_putc would put them one by one: a full buffer is written out before
// the next byte, and a failed write drops the rest. 0, or -1.
static int put_run(stream *s, const char *bytes, size_t count)
{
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

int stream_write_line(stream *s, const char *bytes, size_t count)
{
    if (!usable(s) || (s->flags & (flag_binary | flag_unbuffered)) || !(s->flags & flag_write)) {
        // Two outputs make one here: the second is not tried after the first fails.
        if (stream_write(s, bytes, count) < 0)
            return -1;
        return stream_write(s, "\n", 1);
    }
    give_back_read_ahead(s);
    // The usual line: the buffer has room for it and its CR LF.
    make_ready_for_writing(s);
    if (static_cast<size_t>(s->room) >= count + 2) {
        put_text_and_line_end(s, bytes, count);
        return 0;
    }
    static const char line_end[] = {static_cast<char>(carriage_return), static_cast<char>(line_feed)};
    if (put_run(s, bytes, count) < 0)
        return -1;
    return put_run(s, line_end, sizeof line_end);
}

char *stream_line_room(stream *s)
{
    // Mostly the buffer already holds bytes to write.
    const unsigned usual = flag_in_use | flag_write | flag_pending;
    if (s != nullptr && (s->flags & (usual | flag_binary | flag_unbuffered)) == usual)
        return reinterpret_cast<char *>(s->buffer + s->position);
    if (!usable(s) || (s->flags & (flag_binary | flag_unbuffered)) || !(s->flags & flag_write))
        return nullptr;
    give_back_read_ahead(s);
    make_ready_for_writing(s);
    return reinterpret_cast<char *>(s->buffer + s->position);
}

char *stream_write_formed_line(stream *s, size_t length)
{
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
        put_run(s, reinterpret_cast<const char *>(line + first), total - first);
    }
    return reinterpret_cast<char *>(s->buffer + s->position);
}

int stream_print(stream *s, const char *format, ...)
{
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
    return failed ? -1 : 0;
}

int stream_flush(stream *s)
{
    if (!usable(s))
        return -1;
    int written = write_out(s);
    int passed_on = files->flush(s->handle);
    return written < 0 || passed_on < 0 ? -1 : 0;
}

int stream_seek(stream *s, int64_t offset, int whence)
{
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
    } else if (whence == 1) {
        int64_t here = stream_tell(s);
        if (here < 0)
            return -1;
        target = here + offset;
    }
    if (move_in_read_ahead(s, target) == 0)
        return 0;
    write_out(s);
    empty_buffer(s);
    s->flags &= ~flag_eof;
    return files->seek(s->handle, target, 0) < 0 ? -1 : 0;
}

int64_t stream_tell(stream *s)
{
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

int stream_rewind(stream *s)
{
    if (!usable(s))
        return -1;
    int copied = read_copy_from_now_on(s);
    int moved = stream_seek(s, 0, 0);
    s->flags &= ~(flag_eof | flag_error);
    if (copied == 0 && moved == 0)
        return 0;
    // A stream that cannot give its bytes again gives none.
    s->flags |= flag_eof | flag_error;
    return -1;
}

int stream_truncate(stream *s, int64_t length)
{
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

int stream_eof(const stream *s)
{
    return usable(s) && (s->flags & flag_eof) ? 1 : 0;
}

int stream_error(const stream *s)
{
    return usable(s) && (s->flags & flag_error) ? 1 : 0;
}

int stream_same_file(const char *path_a, const char *path_b)
{
    if (files == nullptr)
        return 0;
    return files->same_file(path_a, path_b);
}

int stream_same_open_file(const stream *a, const stream *b)
{
    if (!usable(a) || !usable(b))
        return 0;
    return files->same_open_file(a->handle, b->handle);
}

int stream_cut_back_on_signal(stream *s, int64_t length)
{
    if (!usable(s))
        return -1;
    return files->cut_back_on_signal(s->handle, length);
}

void stream_finish()
{
    for (int i = 0; i < standard_streams; i++)
        if (table[i].flags & flag_in_use)
            write_out(&table[i]);
    for (int i = standard_streams; i < stream_table_size; i++)
        if (table[i].flags & flag_in_use)
            stream_close(&table[i]);
}

void stream_exit(int result)
{
    stream_finish();
    std::exit(result & 0xff);
}
