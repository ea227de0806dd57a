// The file layer: a table of operations over handles, the only code that
// knows the operating system. The streams above it see handles and this
// table, so a test can put an in-memory layer with injected faults in place
// of the real one, and a layer can be set over another (block_cache.h).
#ifndef TOVREK_TEXTFILE_FILE_H
#define TOVREK_TEXTFILE_FILE_H

#include <cstddef>
#include <cstdint>

enum file_open_how {
    file_open_read,         // an existing file, read only; a directory is refused
    file_open_read_write,   // an existing file, read and write
    file_open_create_empty, // read and write; created when missing, emptied when it exists
    // read and write; created when missing, its bytes kept. A pipe, FIFO or
    // terminal is opened for writing only: its reader is someone else, and a
    // writer that also reads it would wait on itself for ever.
    file_open_create_keep,
    file_open_write_empty,  // write only; created when missing, emptied when it exists
    file_open_write_keep,   // write only; created when missing, its bytes kept
    file_open_create_new,   // read and write; created, refused when the name exists
};

// What tells one file from every other on the machine, however it is named:
// the device (or volume) and the file's number on it.
struct file_identity {
    uint64_t volume;
    uint64_t file;
};

struct file_ops {
    // A handle >= 0, or -1.
    int (*open)(const char *path, file_open_how how);
    // Bytes transferred (0 at the end of the file), or -1.
    int64_t (*read)(int handle, void *buffer, size_t count);
    int64_t (*write)(int handle, const void *bytes, size_t count);
    // whence 0 from the first byte, 1 from the current position, 2 from the end.
    // The new position, or -1.
    int64_t (*seek)(int handle, int64_t offset, int whence);
    // Cuts or lengthens the file to length; the position does not move. 0 or -1.
    int (*truncate)(int handle, int64_t length);
    int (*close)(int handle);
    // 1 or 0.
    int (*is_char_device)(int handle);
    int (*is_regular_file)(int handle);
    // 1 when the handle is a terminal a person reads, else 0.
    int (*is_terminal)(int handle);
    // 1 when both paths exist and name one file (same device and inode), else 0.
    int (*same_file)(const char *path_a, const char *path_b);
    // Holds the file, a regular one, for this handle alone until it is
    // closed, against every other program that asks for it the same way or
    // by a lock of the whole file, so that two runs on one library take
    // turns. Waits at most wait_ms milliseconds for it, for ever when that is
    // below 0: 0 when held, 1 when another still holds it, -1 when it cannot
    // be held.
    int (*lock)(int handle, int wait_ms);
    // The identity of the file the handle is open on. 0, or -1.
    int (*identity)(int handle, file_identity *id);
    // A new empty file for reading and writing that has no name, so that it
    // is gone once its handle is closed or the process ends: a handle, or -1.
    int (*open_temporary)();
    // Passes on every written byte the layer still holds. 0, or -1 when any
    // byte written to the handle so far has not reached the file (a layer
    // that holds none passes everything on at once: 0).
    int (*flush)(int handle);
    // Has every byte written to the file reach the disk, so that it survives
    // a crash or a power cut. 0, or -1.
    int (*sync)(int handle);
    // Has the folder that holds path keep its entries on the disk as they
    // are (a file created or removed there). 0, or -1; a layer without
    // folders of that kind: 0.
    int (*sync_directory)(const char *path);
    // Removes the name path. 0, or -1.
    int (*remove)(const char *path);
    // From now on, should a signal that stops the process come, the file is
    // first cut back to length, so that a run stopped while it writes leaves
    // no torn part. That stays through the close of the handle, until the
    // close has returned. 0, or -1.
    int (*cut_back_on_signal)(int handle, int64_t length);
};

// The layer over the operating system's own files, its calls each as they
// are: POSIX descriptors (posix_file.cpp), or Win32 handles in the Windows
// build (win32_file.cpp).
extern const file_ops system_file_ops;

#endif
