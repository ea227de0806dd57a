// An LD_PRELOAD library that makes the I/O of one named file fail, so that
// the real tovrek binary can be watched meeting a failing disk.
//
// Configured by the environment:
//   TOVREK_FAULT_PATH   the file to hurt (matched by device and inode once
//                       open, so any spelling of the path counts), or
//                       <temporary> for every unnamed file made with
//                       O_TMPFILE, as the copy of a piped layout is
//   TOVREK_FAULT_OP     read | write | close | pause | pause_close | count
//   TOVREK_FAULT_AFTER  N: for read and write, the N-th byte (counting from 0,
//                       over every descriptor of the file, all opens
//                       together) and every later byte fail; a transfer that
//                       straddles N is short and takes the bytes before N.
//                       For close it is ignored: every close of the file
//                       fails (after really closing it, as Linux does).
//                       For pause, the write that reaches byte N passes the
//                       bytes before it, then one byte goes to the
//                       descriptor TOVREK_FAULT_NOTIFY and the process waits
//                       for a signal: a test then knows the run to be in the
//                       middle of writing the file. A signal the process
//                       acts on ends it there; one it holds back stays
//                       pending, and the write goes on with the rest of its
//                       bytes, as if the signal had come just then. The
//                       write also goes on once the file TOVREK_FAULT_RESUME
//                       names exists, when that is set.
//                       For pause_close it is ignored: the first close of
//                       the file really closes it, then tells the test as
//                       pause does and waits: the run is inside that close.
//                       For count nothing fails: the writes, seeks and cuts
//                       of the file are counted, and at the end of the
//                       process written to the file TOVREK_FAULT_COUNTS as
//                       the lines "write N", "seek N", "cut N", so that a
//                       test sees how many system calls a run costs.
//   TOVREK_FAULT_ERRNO  EIO | ENOSPC | a number (default EIO)
// Without TOVREK_FAULT_PATH everything passes through untouched.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <signal.h>
#include <unistd.h>

namespace {

enum fault_op { fault_none, fault_read, fault_write, fault_close, fault_pause, fault_pause_close, fault_count };

enum { descriptor_limit = 1024 };

struct fault_state {
    bool configured;
    fault_op op;
    long long after;
    int error_number;
    int notify;
    const char *path;
    long long bytes_read;    // through every descriptor of the path
    long long bytes_written;
    long long writes;        // with fault_count: the calls on the file
    long long seeks;
    long long cuts;
    bool tracked[descriptor_limit];
};

fault_state state;

int errno_from_name(const char *name) {
    if (name == nullptr || *name == '\0') return EIO;
    if (strcmp(name, "EIO") == 0) return EIO;
    if (strcmp(name, "ENOSPC") == 0) return ENOSPC;
    if (strcmp(name, "EDQUOT") == 0) return EDQUOT;
    if (strcmp(name, "EFBIG") == 0) return EFBIG;
    int number = atoi(name);
    return number > 0 ? number : EIO;
}

fault_op op_from_name(const char *name) {
    if (name == nullptr) return fault_none;
    if (strcmp(name, "read") == 0) return fault_read;
    if (strcmp(name, "write") == 0) return fault_write;
    if (strcmp(name, "close") == 0) return fault_close;
    if (strcmp(name, "pause") == 0) return fault_pause;
    if (strcmp(name, "pause_close") == 0) return fault_pause_close;
    if (strcmp(name, "count") == 0) return fault_count;
    return fault_none;
}

void configure() {
    if (state.configured) return;
    state.configured = true;
    state.path = getenv("TOVREK_FAULT_PATH");
    state.op = op_from_name(getenv("TOVREK_FAULT_OP"));
    const char *after = getenv("TOVREK_FAULT_AFTER");
    state.after = after != nullptr ? atoll(after) : 0;
    state.error_number = errno_from_name(getenv("TOVREK_FAULT_ERRNO"));
    const char *notify = getenv("TOVREK_FAULT_NOTIFY");
    state.notify = notify != nullptr ? atoi(notify) : -1;
}

template <typename F> F next_symbol(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Until a signal comes: one that acts ends the process in the sleep, one
// held back shows among the pending ones; or until the test says to resume.
// A minute at most.
void wait_for_a_signal() {
    const char *resume = getenv("TOVREK_FAULT_RESUME");
    for (int waited_ms = 0; waited_ms < 60000; waited_ms++) {
        sigset_t pending;
        sigemptyset(&pending);
        if (sigpending(&pending) == 0 && !sigisemptyset(&pending))
            return;
        if (resume != nullptr && access(resume, F_OK) == 0)
            return;
        usleep(1000);
    }
    _exit(124);
}

bool is_tracked(int fd) {
    return fd >= 0 && fd < descriptor_limit && state.tracked[fd];
}

const char unnamed_temporary[] = "<temporary>";

bool is_unnamed_temporary(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

// Called after every successful open: a descriptor of the hurt file is
// remembered, any other one forgotten (the number may have been reused).
void note_open(int fd, int flags) {
    configure();
    if (fd < 0 || fd >= descriptor_limit) return;
    state.tracked[fd] = false;
    if (state.path == nullptr || state.op == fault_none) return;
    if (strcmp(state.path, unnamed_temporary) == 0) {
        state.tracked[fd] = is_unnamed_temporary(flags);
        return;
    }
    int saved = errno;
    struct stat opened, wanted;
    if (fstat(fd, &opened) == 0 && stat(state.path, &wanted) == 0 &&
        opened.st_dev == wanted.st_dev && opened.st_ino == wanted.st_ino)
        state.tracked[fd] = true;
    errno = saved;
}

void count_call(int fd, long long *calls) {
    configure();
    if (state.op == fault_count && is_tracked(fd)) (*calls)++;
}

// At the end of the process, whichever way it ends normally.
__attribute__((destructor)) void write_counts() {
    if (state.op != fault_count) return;
    const char *path = getenv("TOVREK_FAULT_COUNTS");
    if (path == nullptr) return;
    static auto real_open = next_symbol<int (*)(const char *, int, ...)>("open");
    static auto real_write = next_symbol<ssize_t (*)(int, const void *, size_t)>("write");
    static auto real_close = next_symbol<int (*)(int)>("close");
    char text[128];
    int length = snprintf(text, sizeof text, "write %lld\nseek %lld\ncut %lld\n", state.writes,
                          state.seeks, state.cuts);
    int fd = real_open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    if (length > 0 && real_write(fd, text, static_cast<size_t>(length)) != length) {
        // The test sees a missing or short count file and fails there.
    }
    real_close(fd);
}

// One byte to the test's notify descriptor, past this library's own write.
ssize_t real_write_to_notify(const char *byte) {
    static auto real_write = next_symbol<ssize_t (*)(int, const void *, size_t)>("write");
    return real_write(state.notify, byte, 1);
}

// How many of count bytes may pass at cumulative offset done; -1 when none.
ssize_t allowed(long long done, size_t count) {
    if (done >= state.after) return -1;
    long long room = state.after - done;
    return static_cast<long long>(count) > room ? static_cast<ssize_t>(room)
                                                : static_cast<ssize_t>(count);
}

int mode_argument(int flags, va_list arguments) {
    if ((flags & O_CREAT) != 0 || is_unnamed_temporary(flags))
        return va_arg(arguments, int);
    return 0;
}

} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    int mode = mode_argument(flags, arguments);
    va_end(arguments);
    static auto real = next_symbol<int (*)(const char *, int, ...)>("open");
    int fd = real(path, flags, mode);
    note_open(fd, flags);
    return fd;
}

int open64(const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    int mode = mode_argument(flags, arguments);
    va_end(arguments);
    static auto real = next_symbol<int (*)(const char *, int, ...)>("open64");
    int fd = real(path, flags, mode);
    note_open(fd, flags);
    return fd;
}

int openat(int dir, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    int mode = mode_argument(flags, arguments);
    va_end(arguments);
    static auto real = next_symbol<int (*)(int, const char *, int, ...)>("openat");
    int fd = real(dir, path, flags, mode);
    note_open(fd, flags);
    return fd;
}

int openat64(int dir, const char *path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    int mode = mode_argument(flags, arguments);
    va_end(arguments);
    static auto real = next_symbol<int (*)(int, const char *, int, ...)>("openat64");
    int fd = real(dir, path, flags, mode);
    note_open(fd, flags);
    return fd;
}

// The fortified entry points that _FORTIFY_SOURCE builds call instead.
int __open_2(const char *path, int flags) { return open(path, flags); }
int __open64_2(const char *path, int flags) { return open64(path, flags); }
int __openat_2(int dir, const char *path, int flags) { return openat(dir, path, flags); }

int creat(const char *path, mode_t mode) {
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

ssize_t read(int fd, void *buffer, size_t count) {
    static auto real = next_symbol<ssize_t (*)(int, void *, size_t)>("read");
    configure();
    if (state.op != fault_read || !is_tracked(fd)) return real(fd, buffer, count);
    ssize_t room = allowed(state.bytes_read, count);
    if (room < 0) {
        errno = state.error_number;
        return -1;
    }
    ssize_t got = real(fd, buffer, static_cast<size_t>(room));
    if (got > 0) state.bytes_read += got;
    return got;
}

ssize_t __read_chk(int fd, void *buffer, size_t count, size_t) {
    return read(fd, buffer, count);
}

ssize_t write(int fd, const void *bytes, size_t count) {
    static auto real = next_symbol<ssize_t (*)(int, const void *, size_t)>("write");
    count_call(fd, &state.writes);
    if (state.op == fault_pause && is_tracked(fd)) {
        ssize_t room = allowed(state.bytes_written, count);
        if (room < 0 || static_cast<size_t>(room) == count) {
            ssize_t put = real(fd, bytes, count);
            if (put > 0) state.bytes_written += put;
            return put;
        }
        if (room > 0 && real(fd, bytes, static_cast<size_t>(room)) != room) return -1;
        state.bytes_written += room;
        char told = 'w';
        if (real(state.notify, &told, 1) != 1) _exit(125);
        wait_for_a_signal();
        ssize_t rest = real(fd, static_cast<const char *>(bytes) + room, count - static_cast<size_t>(room));
        if (rest > 0) state.bytes_written += rest;
        return rest < 0 ? room : room + rest;
    }
    if (state.op != fault_write || !is_tracked(fd)) return real(fd, bytes, count);
    ssize_t room = allowed(state.bytes_written, count);
    if (room < 0 || (room == 0 && count > 0)) {
        errno = state.error_number;
        return -1;
    }
    ssize_t put = real(fd, bytes, static_cast<size_t>(room));
    if (put > 0) state.bytes_written += put;
    return put;
}

ssize_t pwrite(int fd, const void *bytes, size_t count, off_t offset) {
    static auto real = next_symbol<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    count_call(fd, &state.writes);
    if (state.op != fault_write || !is_tracked(fd)) return real(fd, bytes, count, offset);
    ssize_t room = allowed(state.bytes_written, count);
    if (room < 0 || (room == 0 && count > 0)) {
        errno = state.error_number;
        return -1;
    }
    ssize_t put = real(fd, bytes, static_cast<size_t>(room), offset);
    if (put > 0) state.bytes_written += put;
    return put;
}

ssize_t pwrite64(int fd, const void *bytes, size_t count, off_t offset) {
    return pwrite(fd, bytes, count, offset);
}

off_t lseek(int fd, off_t offset, int whence) {
    static auto real = next_symbol<off_t (*)(int, off_t, int)>("lseek");
    count_call(fd, &state.seeks);
    return real(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
    static auto real = next_symbol<off64_t (*)(int, off64_t, int)>("lseek64");
    count_call(fd, &state.seeks);
    return real(fd, offset, whence);
}

int ftruncate(int fd, off_t length) {
    static auto real = next_symbol<int (*)(int, off_t)>("ftruncate");
    count_call(fd, &state.cuts);
    return real(fd, length);
}

int ftruncate64(int fd, off64_t length) {
    static auto real = next_symbol<int (*)(int, off64_t)>("ftruncate64");
    count_call(fd, &state.cuts);
    return real(fd, length);
}

int close(int fd) {
    static auto real = next_symbol<int (*)(int)>("close");
    configure();
    bool hurt = state.op == fault_close && is_tracked(fd);
    bool held = state.op == fault_pause_close && is_tracked(fd);
    if (fd >= 0 && fd < descriptor_limit) state.tracked[fd] = false;
    int result = real(fd);
    if (held) {
        char told = 'c';
        if (real_write_to_notify(&told) != 1) _exit(125);
        wait_for_a_signal();
    }
    if (hurt && result == 0) {
        errno = state.error_number;
        return -1;
    }
    return result;
}

} // extern "C"
