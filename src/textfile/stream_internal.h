// The structure of a stream and the invariants every stream operation keeps,
// shared by the files of the stream code and by nothing else.
//
// Each entry of the table owns one fixed buffer. The buffer holds either bytes
// read ahead or bytes not yet written, never both. The text rules sit above
// the buffer, so a position always counts the bytes of the file.
#ifndef TOVREK_TEXTFILE_STREAM_INTERNAL_H
#define TOVREK_TEXTFILE_STREAM_INTERNAL_H

#include <cstdint>
#include <cstdlib>

#include "byte_sum.h"
#include "file.h"
#include "padded_text.h"
#include "stream.h"

// Every flag a stream carries.
enum stream_flag : unsigned {
    flag_in_use = 1u << 0,
    flag_read = 1u << 1,         // reading allowed
    flag_write = 1u << 2,        // writing allowed
    flag_eof = 1u << 3,          // end-of-file indicator
    flag_error = 1u << 4,        // error indicator
    flag_binary = 1u << 5,       // no text rules
    flag_read_ahead = 1u << 6,   // the buffer holds bytes read ahead
    flag_pending = 1u << 7,      // the buffer holds bytes not yet written
    flag_append = 1u << 8,       // every handle write goes to the physical end
    flag_device = 1u << 9,       // a character device: read a byte at a time
    flag_not_regular = 1u << 10, // a device or pipe: it has no end to search
    flag_keeps_copy = 1u << 11,  // read from a pipe: what it reads is copied for a rewind
    flag_reading_again = 1u << 12, // rewound after reading to the end: the same bytes must come
    flag_terminal_known = 1u << 13, // a device asked whether it is a terminal
    flag_terminal = 1u << 14,       // a terminal: written a line at a time
};

struct stream {
    unsigned flags;
    int handle;
    unsigned char *buffer;
    int size;     // the bytes one read moves: stream_buffer_size, or 1 on a device
    int position; // next byte in the buffer
    int count;    // read-ahead bytes not yet delivered
    int room;     // room left for bytes to write
    int copy;     // with flag_keeps_copy: the handle of the copy, -1 until the first read
    // The bytes this reading has taken from the file since the first byte;
    // after a rewind, those of the reading before, which this one must come
    // to at its end (flag_reading_again).
    byte_sum taken;
    byte_sum first_taken;
};

enum {
    standard_streams = 3, // input, output, errors
    // A buffered stream reads and writes stream_buffer_size bytes at a
    // time; the rest of its buffer is room for the next block read after
    // the unread end of the last one (a line that crosses them is taken
    // whole), and for a line formed after the bytes to write.
    buffer_capacity = 4 * stream_buffer_size,
    // The most a line formed in place may take (see stream_line_room): with
    // the padding its writer may write after it, it stays within the
    // buffer, so that nothing ever writes the padding after the buffer.
    formed_line_room = buffer_capacity - stream_buffer_size - text_padding,
};

inline constexpr unsigned char carriage_return = 0x0d;
inline constexpr unsigned char line_feed = 0x0a;
inline constexpr unsigned char end_mark = 0x1a;
// What stands after the last byte read ahead (stream_read_ahead): a NUL,
// which ends every scan of a line's fields.
inline constexpr unsigned char window_stop = 0;

// The file layer, the table and the buffers, which set_up_streams fills.
extern const file_ops *files;
extern stream table[stream_table_size];

inline bool usable(const stream *s) { return s != nullptr && (s->flags & flag_in_use); }

// What every operation may rely on and must leave behind: the buffer holds
// bytes read ahead or bytes to write, never both; the bytes read ahead lie
// within the buffer, and none are counted that are not there; the room to
// write never runs past the buffer. A failed read or write changes none of
// this: it empties the buffer or leaves it as it was. After the bytes read
// ahead stands the window's stop, which read_block, the one function that
// fills the buffer, writes after every read (the bytes read ahead end where
// the last read ended: moves within them change where they begin, and
// delivering them how many are left). Checked in debug and
// sanitizer builds, where a broken invariant ends the run at once.
inline void check(const stream *s) {
#if !defined(NDEBUG) || defined(TOVREK_SANITIZE)
    int capacity = buffer_capacity;
    bool sound = s->position >= 0 && s->count >= 0 && s->room >= 0 && s->position + s->count <= capacity &&
                 s->position + s->room <= capacity &&
                 !((s->flags & flag_read_ahead) && (s->flags & flag_pending)) &&
                 (s->count == 0 || (s->flags & flag_read_ahead)) && (s->room == 0 || (s->flags & flag_pending)) &&
                 (!(s->flags & flag_read_ahead) || s->buffer[s->position + s->count] == window_stop);
    if (!sound)
        std::abort();
#else
    (void)s;
#endif
}

// ---- shared by the stream files ----------------------------------------------------

// Sets an entry up on an open handle: its flags, its buffer by the kind of
// file the handle is on, nothing in the buffer.
void set_up_entry(stream *s, int handle, unsigned flags);
void empty_buffer(stream *s);
// Writes the pending bytes; when not all of them reach the file they are
// dropped all the same and the error indicator is set. 0, or -1.
int write_out(stream *s);
// Moves the handle back over the bytes read ahead but not delivered, so that
// a write lands where the reader stands.
void give_back_read_ahead(stream *s);
// Fills the empty buffer with the next block: 0, or -1 with the indicators
// of a read that got nothing (the end of the file, or a failure, which also
// sets the error indicator).
int refill(stream *s);
// The next block of the file into to: its byte count, or -1 after setting
// the indicators of a read that got nothing.
int64_t read_block(stream *s, unsigned char *to);
// From a rewind on, the stream reads the copy of what it read. -1 when the
// copy lacks some of the bytes read.
int read_copy_from_now_on(stream *s);
// The reading has met the end of the text: a reading again that took other
// bytes than the first sets the error indicator.
void reading_ended(stream *s);

#endif
