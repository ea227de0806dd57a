// The file layer over POSIX descriptors: the operating-system calls alone.
// The block cache (block_cache.h) is set over it; the process matters (the
// standard handles, the signals) are in posix_process.cpp.
#include "file.h"
#include "posix_process.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Created files are ordinary writable files; the umask narrows this as usual.
const mode_t created_file_mode = 0666;

int open_flags(file_open_how how) {
    switch (how) {
    case file_open_read:
        return O_RDONLY;
    case file_open_read_write:
        return O_RDWR;
    case file_open_create_empty:
        return O_RDWR | O_CREAT | O_TRUNC;
    case file_open_create_keep:
        return O_RDWR | O_CREAT;
    case file_open_write_empty:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case file_open_write_keep:
        return O_WRONLY | O_CREAT;
    }
    return -1;
}

// A pipe, a FIFO, a terminal: something there that is no regular file.
int names_other_than_regular(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int is_directory(int handle) {
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISDIR(st.st_mode);
}

int posix_open(const char *path, file_open_how how) {
    int flags = open_flags(how);
    if (path == nullptr || flags < 0)
        return -1;
    if (how == file_open_create_keep && names_other_than_regular(path))
        flags = O_WRONLY | O_CREAT;
    int handle;
    do {
        handle = ::open(path, flags, created_file_mode);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return -1;
    // Reading a directory as a file makes no sense; POSIX lets the open succeed.
    if (is_directory(handle)) {
        ::close(handle);
        return -1;
    }
    return handle;
}

int64_t posix_read(int handle, void *buffer, size_t count) {
    ssize_t n;
    do {
        n = ::read(handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Goes on after a partial write, so that fewer bytes than given means the
// file really refused the rest.
int64_t posix_write(int handle, const void *bytes, size_t count) {
    const char *p = static_cast<const char *>(bytes);
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle, p + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return done > 0 ? static_cast<int64_t>(done) : (n < 0 ? -1 : 0);
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

int64_t posix_seek(int handle, int64_t offset, int whence) {
    static const int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2)
        return -1;
    return ::lseek(handle, static_cast<off_t>(offset), whences[whence]);
}

int posix_truncate(int handle, int64_t length) {
    if (length < 0)
        return -1;
    int r;
    do {
        r = ::ftruncate(handle, static_cast<off_t>(length));
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : 0;
}

int posix_close(int handle) {
    posix_forget_cut_back(handle);
    return ::close(handle) < 0 ? -1 : 0;
}

int posix_is_char_device(int handle) {
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}

int posix_is_regular_file(int handle) {
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

int posix_is_terminal(int handle) {
    return ::isatty(handle) == 1 ? 1 : 0;
}

int posix_same_file(const char *path_a, const char *path_b) {
    struct stat a, b;
    if (path_a == nullptr || path_b == nullptr)
        return 0;
    if (::stat(path_a, &a) != 0 || ::stat(path_b, &b) != 0)
        return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

int posix_lock(int handle) {
    int r;
    do {
        r = ::flock(handle, LOCK_EX);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : 0;
}

int posix_same_open_file(int handle_a, int handle_b) {
    struct stat a, b;
    if (::fstat(handle_a, &a) != 0 || ::fstat(handle_b, &b) != 0)
        return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where O_TMPFILE is not to be had (an older kernel, a file system without
// it), a file with a name of its own, which is taken away at once.
int open_named_then_unlinked(const char *folder) {
    char path[PATH_MAX];
    int length = std::snprintf(path, sizeof path, "%s/tovrek-XXXXXX", folder);
    if (length < 0 || length >= static_cast<int>(sizeof path))
        return -1;
    int handle = ::mkstemp(path);
    if (handle >= 0)
        ::unlink(path);
    return handle;
}

int posix_open_temporary() {
    const char *folder = std::getenv("TMPDIR");
    if (folder == nullptr || *folder == '\0')
        folder = "/tmp";
    int handle = -1;
#ifdef O_TMPFILE
    do {
        handle = ::open(folder, O_TMPFILE | O_RDWR, 0600);
    } while (handle < 0 && errno == EINTR);
#endif
    if (handle < 0)
        handle = open_named_then_unlinked(folder);
    return handle;
}

// Every byte written has been handed to the system.
int posix_flush(int) {
    return 0;
}

} // namespace

const file_ops posix_file_ops = {
    posix_open,
    posix_read,
    posix_write,
    posix_seek,
    posix_truncate,
    posix_close,
    posix_is_char_device,
    posix_is_regular_file,
    posix_is_terminal,
    posix_same_file,
    posix_lock,
    posix_same_open_file,
    posix_open_temporary,
    posix_flush,
    posix_cut_back_on_signal,
};
