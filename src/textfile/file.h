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
    // read only; a regular file found beside another (a journal), opened
    // without following a link there and without waiting: a FIFO, a device
    // or anything else that is no regular file is refused before it could
    // block or act.
    file_open_read_found,
};

// What tells one file from every other on the machine, however it is named:
// the device (or volume) and the file's number on it.
struct file_identity {
    uint64_t volume;
    uint64_t file;
};

// What stands at a name, the name itself and never what a link there leads
// to, and who may change it: the user who owns it, and whether its folder
// lets only a file's owner remove or rename it (the sticky bit of /tmp).
enum found_kind {
    found_nothing,
    found_regular_file,
    found_other, // a link, a folder, a FIFO, a device, a socket
};
struct found_file {
    found_kind kind;
    file_identity id;   // of a regular file
    uint64_t owner;     // of a regular file
    bool folder_sticky;
};

// How the creation of a file beside another failed.
enum {
    // The folder does not let this user make a file there (its permissions,
    // a file system mounted read-only).
    create_refused_by_folder = -1,
    // Any other reason: the name is taken, too many files are open, the disk
    // is full.
    create_failed = -2,
};

struct file_ops {
    // A handle >= 0, or -1.
    int (*open)(const char *path, file_open_how how);
    // Bytes transferred (0 at the end of the file), or -1.
    int64_t (*read)(int handle, void *buffer, size_t count);
    // One write: it may pass fewer bytes than given (a pipe, a signal, a
    // piece of a large count); the layer above goes on with the rest.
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
    // turns. Waits for it without end when wait is true, else not at all:
    // 0 when held, 1 when another holds it, -1 when it cannot be held. (A
    // wait of a bounded time is the streams', by tries and pauses.)
    int (*try_lock)(int handle, bool wait);
    // Sleeps about milliseconds.
    void (*pause)(int milliseconds);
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
    // The name of the file the handle is open on, as its folder holds it:
    // absolute, with the links and the spelling it was reached by (a
    // symbolic link, "./", /dev/stdout or /proc/self/fd/N) resolved. named
    // is the name it was opened by. 0, or -1 when no name reaches the file.
    int (*own_name)(int handle, const char *named, char *name, size_t size);
    // What stands at path (see found_file). 0, or -1 when that cannot be
    // told.
    int (*look)(const char *path, found_file *found);
    // A new file at path, for reading and writing, never made through a link
    // that stands there, with the permission bits of the file open on like
    // (and its group, where it may), so that whoever may read that file may
    // read this one. A handle, or create_refused_by_folder or create_failed.
    int (*create_beside)(const char *path, int like);
    // The user this process acts for, as found_file's owner counts users.
    uint64_t (*running_user)();
    // From now on the stops (a signal that would end the process, Ctrl-C of
    // a console) are held rather than acted on: none ends the run until it
    // asks for it. 0, or -1.
    int (*hold_stops)();
    // The stop that has come while held and would have ended the process
    // (one the process was started to ignore does not count): a number > 0
    // that ending the process by it takes (process.h), or 0 when none came.
    int (*pending_stop)();
    // Makes the folder path (its last name only), or finds one there: 0 when a
    // folder stands at path afterwards (reached through a link too, as the
    // user named it), -1 when none can be made or something else stands there.
    int (*make_folder)(const char *path);
};

// The layer over the operating system's own files, its calls each as they
// are: POSIX descriptors (posix_file.cpp), or Win32 handles in the Windows
// build (win32_file.cpp).
extern const file_ops system_file_ops;

#endif
