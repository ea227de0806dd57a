// The file layer over POSIX descriptors.
#include "file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Created files are ordinary writable files; the umask narrows this as usual.
const mode_t created_file_mode = 0666;

int open_flags(file_open_how how)
{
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
int names_other_than_regular(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int is_directory(int handle)
{
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISDIR(st.st_mode);
}

// The transfers of a regular file opened here go through a larger block of its
// own, as a disk cache would: the streams above move 1024 bytes at a time, and
// a system call for each would cost more than all the rest of a run. The block
// holds either bytes read ahead of the position the streams see, or bytes
// written and not yet passed on, never both, and is given up before any other
// operation touches the file, but for a move to the end of a file that the
// handle holds alone, which changes nothing while the position is there (an
// appending stream asks for one before every write). Written bytes are passed
// on transfer by transfer, as they were handed over, so every byte that
// reaches the file and every position are those of direct transfers; only a
// failure is told later, by the close, as a disk cache tells it. Devices,
// pipes and the standard handles are not cached.
//
// A file opened to be written gets the larger block: every write costs the
// file system a fixed amount besides its bytes (its locks, the file's times,
// and a page-cache entry for each piece the call hands over), so that there
// fewer, larger calls pay: half the block costs a long run a sixth more of
// the system's time. Reading gains less from a larger block than the memory
// it would take, and a larger writing block would take the memory of a long
// run past a tenth above that of a short one.
enum {
    cache_slots = 4,                // the program has three files open at most
    reading_block = 1 << 14,        // 16 KiB: makes the calls rare, and stays small in memory
    writing_block = 1 << 16,        // 64 KiB: 64 of the streams' transfers of 1024 bytes
    cache_block = writing_block,    // the larger of the two
    cache_transfers = 64,           // written transfers held at most
    first_read = 1 << 12,           // 4 KiB, see first_fill
};

struct file_cache {
    int handle; // -1 when the slot is free
    int start;  // bytes read ahead: bytes[start, end)
    int end;
    int pending;   // bytes written: bytes[0, pending), in transfers of these sizes
    int transfers;
    int sizes[cache_transfers];
    bool failed;  // a write passed on failed; every flush and the close tell it
    bool read_before; // the block has been filled by a read
    // The handle holds the file alone (its lock), so nobody else changes
    // the file's length meanwhile.
    bool held_alone;
    // Held alone, the position the streams see is at the end of the file,
    // and length says where that is, written bytes not yet passed on
    // counted: since every write there only lengthens the file, moving to
    // the end needs no call and keeps the block.
    bool at_end;
    int64_t length;
    int capacity; // of the block's bytes, the part this file uses
    unsigned char *bytes;
};

// The blocks are zero-initialised, so they take memory only once used.
unsigned char cache_blocks[cache_slots][cache_block];
file_cache caches[cache_slots];

file_cache *cache_of(int handle)
{
    for (file_cache &c : caches)
        if (c.handle == handle && c.bytes != nullptr && handle >= 0)
            return &c;
    return nullptr;
}

int is_regular(int handle)
{
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

void take_cache(int handle, int capacity)
{
    // The system has just given this number out, so a slot still holding it
    // belongs to a descriptor closed behind this layer's back.
    for (file_cache &c : caches)
        if (c.handle == handle)
            c.handle = -1;
    if (!is_regular(handle))
        return;
    for (int i = 0; i < cache_slots; i++) {
        file_cache &c = caches[i];
        if (c.bytes == nullptr || c.handle < 0) {
            c = file_cache{};
            c.handle = handle;
            c.capacity = capacity;
            c.bytes = cache_blocks[i];
            return;
        }
    }
}

ssize_t raw_read(int handle, void *buffer, size_t count)
{
    ssize_t n;
    do {
        n = ::read(handle, buffer, count);
    } while (n < 0 && errno == EINTR);
    return n;
}

// Goes on after a partial write, so that fewer bytes than given means the
// file really refused the rest.
int64_t raw_write(int handle, const void *bytes, size_t count)
{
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

// Passes the written bytes on in one write. Should the file refuse some, the
// transfer it stopped in keeps what made it and loses the rest, and each
// later transfer is tried on its own, as direct writes would have gone. The
// failure is held: every later flush and the close tell it.
void pass_on_writes(file_cache *c)
{
    int64_t written = raw_write(c->handle, c->bytes, static_cast<size_t>(c->pending));
    if (written != c->pending) {
        c->failed = true;
        // The file is shorter than counted; only the system knows by how much.
        c->at_end = false;
        int offset = 0;
        int i = 0;
        while (i < c->transfers && offset + c->sizes[i] <= written)
            offset += c->sizes[i++];
        for (offset += c->sizes[i++]; i < c->transfers; offset += c->sizes[i++]) {
            size_t size = static_cast<size_t>(c->sizes[i]);
            if (raw_write(c->handle, c->bytes + offset, size) != static_cast<int64_t>(size))
                c->failed = true;
        }
    }
    c->pending = 0;
    c->transfers = 0;
}

// Leaves the file as direct transfers would have left it by now: written
// bytes passed on, the position put back over bytes read ahead. -1 when the
// position cannot be set; a write that fails here is held for the flush and
// the close, so that a cut back after it still takes place.
int give_up_cache(file_cache *c)
{
    if (c == nullptr)
        return 0;
    if (c->transfers > 0)
        pass_on_writes(c);
    if (c->start == c->end)
        return 0;
    off_t unread = c->end - c->start;
    c->start = 0;
    c->end = 0;
    return ::lseek(c->handle, -unread, SEEK_CUR) < 0 ? -1 : 0;
}

int posix_open(const char *path, file_open_how how)
{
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
    take_cache(handle, how == file_open_read ? reading_block : writing_block);
    return handle;
}

// The first read of a file fills one page: a reader that wants no more than
// a file's first lines takes no more memory; a reader that goes on gets the whole block.
int first_fill(file_cache *c)
{
    if (c->read_before)
        return c->capacity;
    c->read_before = true;
    return c->capacity < first_read ? c->capacity : first_read;
}

// As a direct read of a regular file: count bytes, fewer only at the end of
// the file or where a read fails (the bytes before the failure, then -1 on
// the next call, which tries the file again).
int64_t posix_read(int handle, void *buffer, size_t count)
{
    file_cache *c = cache_of(handle);
    if (c == nullptr)
        return raw_read(handle, buffer, count);
    c->at_end = false;
    if (c->transfers > 0 && give_up_cache(c) < 0)
        return -1;
    unsigned char *to = static_cast<unsigned char *>(buffer);
    size_t done = 0;
    while (done < count) {
        if (c->start == c->end) {
            ssize_t n = raw_read(handle, c->bytes, static_cast<size_t>(first_fill(c)));
            if (n <= 0)
                return done > 0 ? static_cast<int64_t>(done) : n;
            c->start = 0;
            c->end = static_cast<int>(n);
        }
        size_t take = static_cast<size_t>(c->end - c->start);
        if (take > count - done)
            take = count - done;
        std::memcpy(to + done, c->bytes + c->start, take);
        c->start += static_cast<int>(take);
        done += take;
    }
    return static_cast<int64_t>(done);
}

// Held in the block while it has room, so that the transfers reach the file
// together; a transfer as large as the block goes directly.
int64_t posix_write(int handle, const void *bytes, size_t count)
{
    file_cache *c = cache_of(handle);
    if (c == nullptr)
        return raw_write(handle, bytes, count);
    if (c->start != c->end && give_up_cache(c) < 0)
        return -1;
    if (c->pending + count > static_cast<size_t>(c->capacity) || c->transfers == cache_transfers) {
        if (give_up_cache(c) < 0)
            return -1;
    }
    if (count >= static_cast<size_t>(c->capacity)) {
        int64_t written = raw_write(handle, bytes, count);
        if (written == static_cast<int64_t>(count))
            c->length += written;
        else
            c->at_end = false;
        return written;
    }
    std::memcpy(c->bytes + c->pending, bytes, count);
    c->pending += static_cast<int>(count);
    c->sizes[c->transfers++] = static_cast<int>(count);
    c->length += static_cast<int64_t>(count);
    return static_cast<int64_t>(count);
}

int64_t posix_seek(int handle, int64_t offset, int whence)
{
    static const int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2)
        return -1;
    file_cache *c = cache_of(handle);
    if (c == nullptr)
        return ::lseek(handle, static_cast<off_t>(offset), whences[whence]);
    bool to_end = whence == 2 && offset == 0;
    if (to_end && c->at_end)
        return c->length;
    if (c->start != c->end || c->transfers > 0) {
        // Asking where the file stands need not give the cache up.
        if (whence == 1 && offset == 0) {
            off_t here = ::lseek(handle, 0, SEEK_CUR);
            return here < 0 ? -1 : here - (c->end - c->start) + c->pending;
        }
        if (give_up_cache(c) < 0)
            return -1;
    }
    if (!(whence == 1 && offset == 0))
        c->at_end = false;
    off_t moved = ::lseek(handle, static_cast<off_t>(offset), whences[whence]);
    if (to_end && moved >= 0 && c->held_alone) {
        c->at_end = true;
        c->length = moved;
    }
    return moved;
}

int posix_truncate(int handle, int64_t length)
{
    if (length < 0)
        return -1;
    // Written bytes reach the file before the cut; bytes read ahead from
    // beyond the new length are no longer in it.
    file_cache *c = cache_of(handle);
    if (c != nullptr)
        c->at_end = false;
    if (give_up_cache(c) < 0)
        return -1;
    int r;
    do {
        r = ::ftruncate(handle, static_cast<off_t>(length));
    } while (r < 0 && errno == EINTR);
    return r < 0 ? -1 : 0;
}

// The file that a signal ending the process cuts back first, and its
// length. The length is set while no handle is guarded, and the handle set
// after it, so that the handler never sees a length half written.
volatile sig_atomic_t guarded_handle = -1;
volatile off_t guarded_length = 0;

// The signals by which a user or the system asks a process to stop.
const int stopping_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Called with the other stopping signals held back, its own action already
// back to the default: so the raise ends the process by the signal that
// came, as the one who sent it expects.
extern "C" void cut_back_and_stop(int signal_number)
{
    int handle = guarded_handle;
    if (handle >= 0 && ::ftruncate(handle, guarded_length) != 0) {
        // Nothing more can be done in a handler; the signal still ends the run.
    }
    ::raise(signal_number);
}

// A signal ignored when the program began (nohup, a background job) stays
// ignored, as the one who started it asked.
int catch_stopping_signals()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = cut_back_and_stop;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int s : stopping_signals)
        sigaddset(&action.sa_mask, s);
    for (int s : stopping_signals) {
        struct sigaction before;
        if (::sigaction(s, nullptr, &before) != 0)
            return -1;
        if (before.sa_handler == SIG_IGN)
            continue;
        if (::sigaction(s, &action, nullptr) != 0)
            return -1;
    }
    return 0;
}

int posix_cut_back_on_signal(int handle, int64_t length)
{
    static bool caught = false;
    if (handle < 0 || length < 0)
        return -1;
    guarded_handle = -1;
    guarded_length = static_cast<off_t>(length);
    guarded_handle = handle;
    if (!caught) {
        if (catch_stopping_signals() != 0)
            return -1;
        caught = true;
    }
    return 0;
}

int posix_lock(int handle)
{
    int r;
    do {
        r = ::flock(handle, LOCK_EX);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    file_cache *c = cache_of(handle);
    if (c != nullptr)
        c->held_alone = true;
    return 0;
}

int posix_same_open_file(int handle_a, int handle_b)
{
    struct stat a, b;
    if (::fstat(handle_a, &a) != 0 || ::fstat(handle_b, &b) != 0)
        return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where O_TMPFILE is not to be had (an older kernel, a file system without
// it), a file with a name of its own, which is taken away at once.
int open_named_then_unlinked(const char *folder)
{
    char path[PATH_MAX];
    int length = std::snprintf(path, sizeof path, "%s/tovrek-XXXXXX", folder);
    if (length < 0 || length >= static_cast<int>(sizeof path))
        return -1;
    int handle = ::mkstemp(path);
    if (handle >= 0)
        ::unlink(path);
    return handle;
}

int posix_open_temporary()
{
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
    if (handle < 0)
        return -1;
    take_cache(handle, writing_block);
    return handle;
}

int posix_flush(int handle)
{
    file_cache *c = cache_of(handle);
    if (c == nullptr)
        return 0;
    int given_up = give_up_cache(c);
    return given_up < 0 || c->failed ? -1 : 0;
}

int posix_close(int handle)
{
    if (handle == guarded_handle)
        guarded_handle = -1;
    file_cache *c = cache_of(handle);
    if (c != nullptr) {
        give_up_cache(c);
        bool failed = c->failed;
        c->handle = -1;
        int closed = ::close(handle);
        return failed || closed < 0 ? -1 : 0;
    }
    return ::close(handle) < 0 ? -1 : 0;
}

int posix_is_char_device(int handle)
{
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISCHR(st.st_mode);
}

int posix_is_regular_file(int handle)
{
    struct stat st;
    return fstat(handle, &st) == 0 && S_ISREG(st.st_mode);
}

int posix_same_file(const char *path_a, const char *path_b)
{
    struct stat a, b;
    if (path_a == nullptr || path_b == nullptr)
        return 0;
    if (::stat(path_a, &a) != 0 || ::stat(path_b, &b) != 0)
        return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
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
    posix_same_file,
    posix_lock,
    posix_same_open_file,
    posix_open_temporary,
    posix_flush,
    posix_cut_back_on_signal,
};

int posix_ignore_write_signals()
{
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGPIPE, &ignore, nullptr) != 0 || ::sigaction(SIGXFSZ, &ignore, nullptr) != 0)
        return -1;
    return 0;
}

// DOS starts every program with its standard handles open; a POSIX process
// may lack some (a cron job, "2>&-"). The first file opened would then take
// the free number, and the error stream on handle 2 would write its message
// into the library. Each missing one is held by /dev/null instead.
int posix_open_standard_handles()
{
    for (int handle = 0; handle <= 2; handle++) {
        if (fcntl(handle, F_GETFD) != -1 || errno != EBADF)
            continue;
        int held = ::open("/dev/null", O_RDWR);
        if (held != handle) {
            if (held >= 0)
                ::close(held);
            return -1;
        }
    }
    return 0;
}
