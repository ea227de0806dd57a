// DOS text streams: a table of 20 streams over the file layer, with the DOS
// text rules (CR dropped on reading, LF written as CR LF, 0x1A ends the text,
// an appended file cut at its logical end). Every operation prints nothing.
#ifndef TOVREK_TEXTFILE_STREAM_H
#define TOVREK_TEXTFILE_STREAM_H

#include <cstddef>
#include <cstdint>

#include "file.h"
#include "padded_text.h"

struct stream;

enum {
    stream_table_size = 20,
    stream_buffer_size = 1024,
};

// The standard streams, set up by stream_setup.
enum {
    stream_input = 0,
    stream_output = 1,
    stream_errors = 2,
};

// Sets up the table over a file layer: the standard streams on handles 0 to
// 2, the other entries free. Call once at start (tests call it again to
// begin afresh).
void stream_setup(const file_ops *files);
stream *stream_standard(int index);

// mode: first byte 'r' or 'w'; a '+' anywhere adds the other direction, a
// 'b' anywhere turns the text rules off. nullptr when the open fails. A
// stream that writes a regular file holds it alone until it is closed
// (another such open waits). A library is opened by stream_open_library,
// and cut where its part begins by the library's own rule. A reading stream on a pipe or anything else that cannot go back
// keeps a copy of what it reads, so that a rewind reads the same bytes again.
stream *stream_open(const char *path, const char *mode);
// A regular file found beside another (a journal), to be read as the bytes
// it holds (no text rule): opened without following a link and without
// waiting (see the file layer's file_open_read_found). nullptr when there is
// none that can be opened so.
stream *stream_open_found(const char *path);
// A new file at path beside the file of like, to be written as bytes, made
// as the file layer's create_beside makes it: never through a link, with
// like's permission bits. nullptr when it cannot be made, *failure then
// saying why (create_refused_by_folder or create_failed, see file.h).
stream *stream_create_beside(const char *path, const stream *like, int *failure);
// A library as its run holds it: open for writing with the text rules,
// created when missing, its bytes kept, neither held nor cut; with
// append every write goes to its physical end as with "a". The run holds it
// (stream_lock) and cuts it itself.
stream *stream_open_library(const char *path, bool append);
// Holds the file of a writing stream, a regular one, for this stream alone
// until it is closed (see the file layer's lock), waiting at most wait_ms
// milliseconds for it, for ever when that is below 0: 0 held, 1 when another
// still holds it, -1 when it cannot be held. A pipe or a device has nothing
// to hold: 0.
int stream_lock(stream *s, int wait_ms);
int stream_close(stream *s);

// Stores bytes until a LF has been stored, n - 1 bytes have been stored or
// the text ends, then a NUL. The buffer, or nullptr when not one byte came.
char *stream_gets(char *buffer, int n, stream *s);
// The same, and the count of bytes it stored (its LF included, its NUL not)
// in *stored, 0 when it yields nullptr: a NUL read from the file is one of
// them, so the count tells where the bytes end that a NUL's text hides.
char *stream_gets_counted(char *buffer, int n, stream *s, int *stored);

// The usual line where it stands among the bytes read ahead, for a reader
// that need not copy it: when stream_gets(buffer, n, s) would store the whole
// line, its LF included, and the text rules act on none of its bytes (no CR
// but the one of a CR LF end, no end mark, no NUL), line gets its text, padded
// and without the line's end, and the stream passes over the line as
// stream_gets would; stream_gets would have stored that text and a LF. The
// byte after the text is the CR or LF of the end. Only bytes read ahead are
// ever taken. The text stays where it is until the next operation on the
// stream. A line that goes on past the bytes read ahead, when the rules act
// on none of them, is looked for further in the next block of the file,
// read now instead of when they are used up: the same reads, and the same
// bytes delivered. 0; -1, nothing passed over,
// for every other line, and on a stream that reads by other rules (binary,
// unbuffered): stream_gets takes it then.
int stream_take_line_in_place(stream *s, int n, padded_text *line);

// The bytes read ahead where they stand, for a reader that finds a line's
// end itself: window gets the bytes stream_gets would look at next, before
// the text rules act, and after them stands a NUL, which every fill of the
// buffer writes after the last byte it read, whether the read succeeded or
// not; text_padding bytes more may be read. A scan that stops at a NUL never
// leaves the window. 0; -1 on a stream that reads by other rules (binary,
// unbuffered) or holds no byte read ahead.
int stream_read_ahead(stream *s, padded_text *window);
// Passes over the first taken bytes of that window, which must be a line
// that stream_take_line_in_place would take: its end (LF, or CR LF) the
// first byte among them that a text rule acts on, and its text less than
// n - 1 bytes for the n that reader gives.
void stream_pass_over_line(stream *s, size_t taken);

// One output: every byte by the text rules; after a failed byte the rest of
// this output is dropped. 0, or -1.
int stream_write(stream *s, const char *bytes, size_t count);
// Where the next line may be formed in place among the bytes to write, for a
// writer that need not form it elsewhere and copy it: room bytes from there
// on, and text_padding more, may be written, and stream_write_formed_line
// then writes the first of them as one line. Until then nothing else may be
// done with the stream. nullptr, nothing changed, on a stream that writes by
// other rules (binary, unbuffered) or not at all, or that cannot offer that
// much room: stream_write takes the line then, with its LF.
char *stream_line_room(stream *s, size_t room);
// The line formed where stream_line_room said, its length bytes holding no
// LF, written with its line end as stream_write would write them with a LF
// after them (a failed write leaves the error indicator set); then where the
// next line may be formed, with the room stream_line_room offered.
char *stream_write_formed_line(stream *s, size_t length);
// One formatted output with %s and %% only. 0, or -1.
int stream_print(stream *s, const char *format, ...);
// Writes out the buffer and has the file layer pass on what it still holds:
// 0, or -1 when any byte written to the stream's file has not reached it.
int stream_flush(stream *s);
// The same, and every byte of the file reaches the disk (a pipe or a device,
// which has none of its own, is flushed only). 0, or -1.
int stream_sync(stream *s);

// whence 0 from the first byte, 2 from the end (the logical end with the
// text rules); any other whence: -1. 0, or -1.
int stream_seek(stream *s, int64_t offset, int whence);
int64_t stream_tell(stream *s);
// Back to the first byte, end-of-file and error indicators cleared: 0. -1
// when the stream cannot give its first bytes again (a kept copy that lost
// bytes on their way to its file, a file that cannot go back); it then stays
// at its end with the error indicator set, so that no read gives anything.
// A stream that had read to the end of its text before the rewind reads it
// again as a check: should the reading meet the end with other bytes taken
// from the file than the first (the file grew, shrank or changed meanwhile,
// as a program still saving it does), it sets the error indicator there,
// so that what was read twice is known to be one text.
int stream_rewind(stream *s);
// Drops the bytes not yet written, cuts the file to length and stands there.
// 0, or -1. A file already that long is not cut. A pipe or a device has no
// length to cut and is left as it is: 0.
int stream_truncate(stream *s, int64_t length);

// The end of a text file as an append finds it: its length, the logical end
// (its first end mark among the last bytes, or the length), the bytes from
// the logical end to the length, which a cut there removes, and the bytes
// just before the logical end, the text that a part appended there follows.
enum { stream_end_search_size = 128, stream_end_window_size = 256 };
struct stream_end {
    int64_t length;
    int64_t logical_end;
    unsigned char tail[stream_end_search_size];
    size_t tail_length;
    unsigned char window[stream_end_window_size]; // the bytes before the logical end
    size_t window_length;
};
// 0; -1 for a pipe or a device, which has no end to find, and when the
// length cannot be found. A tail that cannot be read has no end mark.
int stream_find_end(stream *s, stream_end *end);
// Puts a file's end back as it was: cut to length, the tail's bytes written
// there as they are (no text rule), every byte on the disk. 0, or -1.
int stream_restore(stream *s, int64_t length, const void *tail, size_t count);
// Up to count bytes of the file from offset, as the file holds them (no
// text rule), the stream left where it stands: the count read, fewer at the
// end of the file, or -1.
int64_t stream_read_at(stream *s, int64_t offset, void *buffer, size_t count);

int stream_eof(const stream *s);
int stream_error(const stream *s);

// 1 when the stream is on a terminal a person reads.
int stream_is_terminal(const stream *s);
// 1 when the stream is on a regular file (not a pipe, not a device).
int stream_is_regular_file(const stream *s);

// 1 when both paths exist and name one file.
int stream_same_file(const char *path_a, const char *path_b);
// The name of the stream's file as its folder holds it (see the file layer's
// own_name); named is the name it was opened by. 0, or -1.
int stream_own_name(const stream *s, const char *named, char *name, size_t size);
// What stands at path, and who may change it (see found_file). 0, or -1.
int stream_look(const char *path, found_file *found);
// The user the process acts for.
uint64_t stream_running_user();
// The identity of the stream's file (see file.h). 0, or -1.
int stream_identity(const stream *s, file_identity *id);
// 1 when both streams are open on one file, however it was named.
int stream_same_open_file(const stream *a, const stream *b);
// Removes a file's name; has the folder that held a file keep its entries
// on the disk. 0, or -1.
int stream_remove(const char *path);
int stream_sync_directory(const char *path);
// Makes a folder, or finds one there (see the file layer's make_folder). 0, or -1.
int stream_make_folder(const char *path);
// From now on the stops (signals that would end the process, Ctrl-C) are
// held: none ends the run until it ends itself by one. 0, or -1.
int stream_hold_stops();
// The stop that came while held, or 0 (see the file layer's pending_stop).
int stream_pending_stop();

// End-of-program processing: flush the standard streams, close every other
// open stream in table order. stream_exit then ends the process with the low
// eight bits of result.
void stream_finish();
[[noreturn]] void stream_exit(int result);

#endif
