// An in-memory file layer for tests: files are byte strings named by path,
// with faults that a test can inject per file. Not thread-safe.
#ifndef TOVREK_TEST_SUPPORT_MEMORY_FILES_H
#define TOVREK_TEST_SUPPORT_MEMORY_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "file.h"

// The names of the pseudo-files that handles 0 to 2 are open on after a reset.
extern const char *const memory_stdin;   // "<stdin>", handle 0
extern const char *const memory_stdout;  // "<stdout>", handle 1
extern const char *const memory_stderr;  // "<stderr>", handle 2
// The name of the one temporary file open_temporary makes; it is removed
// when its handle is closed. Faults set on this name apply to it.
extern const char *const memory_temporary; // "<temporary>"

// Removes every file, fault and open handle, then opens handles 0 to 2 on
// empty regular pseudo-files (see above) and clears the journal.
void memory_files_reset();

// Creates the file or replaces its bytes; its kind and faults stay.
void memory_file_put(const char *path, const std::string &bytes);
// The bytes of the file ("" when it does not exist).
std::string memory_file_get(const char *path);
bool memory_file_exists(const char *path);
void memory_file_remove(const char *path);

// Makes the path (created when missing) a character device: the streams
// over it are unbuffered, and it is not a regular file.
void memory_file_make_char_device(const char *path);
// Makes the path (created when missing) a terminal: a character device a
// person reads.
void memory_file_make_terminal(const char *path);
// Makes the path (created when missing) a pipe: no seek, not a regular
// file, and each read hands over at most `piece` bytes.
void memory_file_make_pipe(const char *path, int64_t piece);
// Opening alias opens path, as /proc/self/fd/N opens what handle N is on;
// the two names are not the same file by name.
void memory_file_alias(const char *alias, const char *path);
// open_temporary fails from now on (until the next reset).
void memory_file_refuse_temporary();
bool memory_temporary_exists();
// Makes the path a directory: every open of it fails.
void memory_file_make_directory(const char *path);
// Makes the path (created when missing) read-only: only file_open_read succeeds.
void memory_file_make_read_only(const char *path);

// A read that would deliver byte `bytes` of the file or a later one fails with -1.
// Every injected read failure first scribbles record lines over the whole
// buffer it was given, as a real failed read may leave anything there.
void memory_file_fail_read_after(const char *path, int64_t bytes);
// Counts the bytes read from the file through all its handles, every open
// together; the read that would take the count past `bytes` fails, and so
// does every later read of the file: a fault that can strike a second
// reading alone.
void memory_file_fail_reads_after_traffic(const char *path, int64_t bytes);
// The same count without a fault, and what it has come to.
void memory_file_count_read_traffic(const char *path);
int64_t memory_file_read_traffic(const char *path);
// Whether an injected read failure has struck the file.
bool memory_file_read_failed(const char *path);
// The file never holds more than `bytes` bytes: a write that would put a byte
// at that offset or beyond transfers only the bytes before it (maybe 0).
void memory_file_short_write_after(const char *path, int64_t bytes);
// close of a handle on the file yields -1 (the handle is closed all the same).
void memory_file_fail_close(const char *path);
// truncate of a handle on the file yields -1 and changes nothing.
void memory_file_fail_truncate(const char *path);
// Every seek on a handle of the file yields -1 and moves nothing.
void memory_file_fail_seek(const char *path);
// Every sync of a handle on the file yields -1.
void memory_file_fail_sync(const char *path);
// The next tries to lock the file without waiting find it held elsewhere;
// a lock that waits without end then gets it.
void memory_file_hold_elsewhere(const char *path, int tries);
// create_beside refuses every new file as a folder one may not write in
// does (create_refused_by_folder).
void memory_file_refuse_new_files();
// create_beside fails for every new file for a reason of its own
// (create_failed), as too many open files or a full disk make it fail.
void memory_file_fail_new_files();
// Makes the path (created when missing) something that is no regular file
// (a link, a FIFO): look tells so, and a found file's open refuses it.
void memory_file_make_other_kind(const char *path);
// Every open of the path fails, as for a file one may not read.
void memory_file_make_unreadable(const char *path);
// The user who owns the file (0 unless set); a file create_beside makes is
// the running user's.
void memory_file_set_owner(const char *path, uint64_t owner);
// Every file's folder has the sticky bit from now on.
void memory_folder_make_sticky();
// The user the process acts for (0 unless set).
void memory_set_running_user(uint64_t user);
// From the look-th look for a stop on (counting from 1), pending_stop finds
// the stop; 0 as look: none.
void memory_stop_at_look(int look, int stop);
// How many times pending_stop was asked since the reset.
int memory_looks_for_a_stop();

// One line per open ("open PATH"), write ("write PATH COUNT", the count
// given), truncate ("truncate PATH LENGTH"), close ("close PATH"), lock
// ("lock PATH", "lock busy PATH"), sync ("sync PATH", "sync folder of
// PATH"), remove ("remove PATH"), the hold of the stops ("hold stops") and
// each look for one ("look for a stop"), in order.
// A handle opened write only (a pipe or device opened to be written, or a
// write-only open) fails every read.
std::vector<std::string> memory_file_journal();

extern const file_ops memory_file_ops;

// memory_files_reset, then stream_setup over memory_file_ops: a fresh stream
// table whose three standard streams sit on the pseudo-files.
void memory_streams_reset();

#endif
