// The file layer over POSIX descriptors: the operating-system calls alone.
// The block cache (block_cache.h) is set over it; the process matters (the
// standard handles, the signals) are in posix_process.cpp.
#include "file.h"
#include "posix_process.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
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
    case file_open_read_found:
        return O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    }
    return -1;
}

// A pipe, a FIFO, a terminal: something there that is no regular file.
int names_other_than_regular(const char *path) {
    struct stat st;
    return ::stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// What a handle is open on, from one fstat: its kind and its identity do
// not change while it is open, so the open that made it (or the first
// question about a handle it did not make) asks once, and the close
// forgets. -1 as the mode when the question failed.
struct handle_facts {
    bool known;
    int mode;
    dev_t volume;
    ino_t file;
    gid_t group;
    int terminal; // 1 or 0 once asked, -1 before
};

enum { remembered_handles = 64 };
handle_facts facts[remembered_handles];

handle_facts facts_from(const struct stat &st) {
    return {true, static_cast<int>(st.st_mode), st.st_dev, st.st_ino, st.st_gid, -1};
}

void remember_facts(int handle, const handle_facts &asked) {
    if (handle >= 0 && handle < remembered_handles)
        facts[handle] = asked;
}

handle_facts facts_of(int handle) {
    if (handle >= 0 && handle < remembered_handles && facts[handle].known)
        return facts[handle];
    handle_facts asked = {true, -1, 0, 0, 0, -1};
    struct stat st;
    if (::fstat(handle, &st) == 0)
        asked = facts_from(st);
    remember_facts(handle, asked);
    return asked;
}

void forget_facts(int handle) {
    if (handle >= 0 && handle < remembered_handles)
        facts[handle].known = false;
}

bool is_of_type(int handle, mode_t type) {
    int mode = facts_of(handle).mode;
    return mode >= 0 && (static_cast<mode_t>(mode) & S_IFMT) == type;
}

int is_directory(int handle) {
    return is_of_type(handle, S_IFDIR);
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
    forget_facts(handle);
    // Reading a directory as a file makes no sense; POSIX lets the open
    // succeed. A file found beside another must be a regular one: whatever
    // else stands there was never opened to block on.
    bool refused = how == file_open_read_found ? !is_of_type(handle, S_IFREG) : is_directory(handle);
    if (refused) {
        ::close(handle);
        forget_facts(handle);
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

int64_t posix_write(int handle, const void *bytes, size_t count) {
    ssize_t n;
    do {
        n = ::write(handle, bytes, count);
    } while (n < 0 && errno == EINTR);
    return n;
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
    int closed = ::close(handle);
    forget_facts(handle);
    return closed < 0 ? -1 : 0;
}

int posix_is_char_device(int handle) {
    return is_of_type(handle, S_IFCHR);
}

int posix_is_regular_file(int handle) {
    return is_of_type(handle, S_IFREG);
}

// Only a character device can be a terminal; it is asked once.
int posix_is_terminal(int handle) {
    if (!posix_is_char_device(handle))
        return 0;
    handle_facts f = facts_of(handle);
    if (f.terminal < 0) {
        f.terminal = ::isatty(handle) == 1 ? 1 : 0;
        remember_facts(handle, f);
    }
    return f.terminal;
}

int posix_same_file(const char *path_a, const char *path_b) {
    struct stat a, b;
    if (path_a == nullptr || path_b == nullptr)
        return 0;
    if (::stat(path_a, &a) != 0 || ::stat(path_b, &b) != 0)
        return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Two kinds of lock hold a file against other programs: the flock of BSD,
// which other runs and most tools take, and a lock of the whole file, which
// writers that use POSIX record locks (lockf, fcntl) take; the second is an
// open file description's own (not the process's), so that it ends with the
// handle as the flock does. Where the system has no such lock, the flock
// alone holds the file. 1 when another holds it and wait is 0.
int lock_whole_file(int handle, int wait) {
#ifdef F_OFD_SETLKW
    struct flock whole;
    std::memset(&whole, 0, sizeof whole);
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int r;
    do {
        r = ::fcntl(handle, wait ? F_OFD_SETLKW : F_OFD_SETLK, &whole);
    } while (r < 0 && errno == EINTR);
    if (r == 0)
        return 0;
    if (!wait && (errno == EAGAIN || errno == EACCES))
        return 1;
    return errno == EINVAL ? 0 : -1;
#else
    (void)handle;
    (void)wait;
    return 0;
#endif
}

int lock_both(int handle, int wait) {
    int r;
    do {
        r = ::flock(handle, LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return !wait && errno == EWOULDBLOCK ? 1 : -1;
    int whole = lock_whole_file(handle, wait);
    if (whole != 0)
        ::flock(handle, LOCK_UN);
    return whole;
}

int posix_try_lock(int handle, bool wait) {
    return lock_both(handle, wait ? 1 : 0);
}

void posix_pause(int milliseconds) {
    struct timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000L * 1000L};
    nanosleep(&pause, nullptr);
}

int posix_identity(int handle, file_identity *id) {
    handle_facts f = facts_of(handle);
    if (f.mode < 0)
        return -1;
    id->volume = static_cast<uint64_t>(f.volume);
    id->file = static_cast<uint64_t>(f.file);
    return 0;
}

// Where O_TMPFILE is not to be had (an older kernel, a file system without
// it), a file with a name of its own, which is taken away at once.
int open_named_then_unlinked(const char *folder) {
    char path[PATH_MAX];
    int length = std::snprintf(path, sizeof path, "%s/tovrek-XXXXXX", folder);
    if (length < 0 || length >= static_cast<int>(sizeof path))
        return -1;
    int handle = ::mkstemp(path);
    if (handle >= 0) {
        ::unlink(path);
        forget_facts(handle);
    }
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
    forget_facts(handle);
    return handle;
}

// Every byte written has been handed to the system.
int posix_flush(int) {
    return 0;
}

int posix_sync(int handle) {
    int r;
    do {
        r = ::fsync(handle);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : 0;
}

// The folder of path: everything before its last '/', or "." when it has
// none. 0, or -1 when it is too long.
int folder_of(const char *path, char folder[PATH_MAX]) {
    const char *slash = std::strrchr(path, '/');
    size_t length = slash == nullptr ? 0 : static_cast<size_t>(slash - path);
    if (length >= PATH_MAX)
        return -1;
    if (slash == nullptr) {
        std::strcpy(folder, ".");
    } else if (length == 0) {
        std::strcpy(folder, "/");
    } else {
        std::memcpy(folder, path, length);
        folder[length] = '\0';
    }
    return 0;
}

int posix_sync_directory(const char *path) {
    char folder[PATH_MAX];
    if (folder_of(path, folder) != 0)
        return -1;
    int handle;
    do {
        handle = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return -1;
    int synced = posix_sync(handle);
    ::close(handle);
    return synced;
}

int posix_remove(const char *path) {
    return ::unlink(path) == 0 ? 0 : -1;
}

bool names_handle(const char *name, const handle_facts &f) {
    struct stat st;
    return ::stat(name, &st) == 0 && st.st_dev == f.volume && st.st_ino == f.file;
}

// Linux names the file an open handle is on in /proc; elsewhere, or where
// /proc is not there, the name it was opened by is resolved. Either counts
// only when it still reaches that very file.
int posix_own_name(int handle, const char *named, char *name, size_t size) {
    handle_facts f = facts_of(handle);
    if (f.mode < 0 || name == nullptr || size == 0)
        return -1;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", handle);
    ssize_t n = ::readlink(link, name, size - 1);
    if (n > 0 && static_cast<size_t>(n) < size - 1 && name[0] == '/') {
        name[n] = '\0';
        if (names_handle(name, f))
            return 0;
    }
    char resolved[PATH_MAX];
    if (named == nullptr || ::realpath(named, resolved) == nullptr || std::strlen(resolved) >= size ||
        !names_handle(resolved, f))
        return -1;
    std::strcpy(name, resolved);
    return 0;
}

int posix_look(const char *path, found_file *found) {
    struct stat st;
    *found = found_file{found_nothing, {0, 0}, 0, false};
    if (::lstat(path, &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? 0 : -1;
    found->kind = S_ISREG(st.st_mode) ? found_regular_file : found_other;
    found->id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    found->owner = static_cast<uint64_t>(st.st_uid);
    char folder[PATH_MAX];
    struct stat in;
    if (folder_of(path, folder) != 0 || ::stat(folder, &in) != 0)
        return -1;
    found->folder_sticky = (in.st_mode & S_ISVTX) != 0;
    return 0;
}

// A folder that one may not write in refuses the name; anything else that
// stops the creation is no matter of the folder's.
int posix_create_beside(const char *path, int like) {
    handle_facts model = facts_of(like);
    if (path == nullptr || model.mode < 0)
        return create_failed;
    // The owner may always read and write back what was made.
    mode_t bits = (static_cast<mode_t>(model.mode) & 0777) | 0600;
    int handle;
    do {
        handle = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, bits);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? create_refused_by_folder : create_failed;
    forget_facts(handle);
    handle_facts made = facts_of(handle);
    // The umask may have narrowed the bits, and a new file takes its maker's
    // group: both as the model has them, where the system allows.
    bool changed = false;
    if (made.mode >= 0 && (static_cast<mode_t>(made.mode) & 0777) != bits)
        changed = ::fchmod(handle, bits) == 0;
    if (made.mode >= 0 && made.group != model.group)
        changed = ::fchown(handle, static_cast<uid_t>(-1), model.group) == 0 || changed;
    if (changed)
        forget_facts(handle);
    return handle;
}

uint64_t posix_running_user() {
    return static_cast<uint64_t>(::geteuid());
}

int posix_make_folder(const char *path) {
    if (path == nullptr)
        return -1;
    struct stat st;
    if (::mkdir(path, 0777) != 0 && errno != EEXIST)
        return -1;
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}


} // namespace

bool posix_handle_is_open(int handle) {
    struct stat st;
    if (::fstat(handle, &st) != 0)
        return errno != EBADF;
    remember_facts(handle, facts_from(st));
    return true;
}

const file_ops system_file_ops = {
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
    posix_try_lock,
    posix_pause,
    posix_identity,
    posix_open_temporary,
    posix_flush,
    posix_sync,
    posix_sync_directory,
    posix_remove,
    posix_own_name,
    posix_look,
    posix_create_beside,
    posix_running_user,
    posix_hold_stops,
    posix_pending_stop,
    posix_make_folder,
};
