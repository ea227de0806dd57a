/*
 * Keeps files as byte strings in a map and offers them through a table of file operations, so that
 * stream code can run in tests without a disk. An operation takes a small integer handle, finds
 * the path that the handle holds and looks that path up in the map again at each call. The
 * position belongs to the handle, while bytes and faults belong to the name. Tests prepare names
 * through the public functions, let the code run over the table, then read back bytes, counts and
 * the journal. The state is global, and handles 0 to 2 exist only after memory_files_reset.
 */
#include "memory_files.h"

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "stream.h"

// The extern declarations in the header give these constants external linkage; const alone would
// keep them private to this source file.
const char *const memory_stdin = "<stdin>";
const char *const memory_stdout = "<stdout>";
const char *const memory_stderr = "<stderr>";
const char *const memory_temporary = "<temporary>";

namespace {

// Negative, so that 0 remains a real limit: a read limit of 0 fails the first read that would
// deliver a byte.
const int64_t no_limit = -1;

// Most faults are looked up at each operation, so one set while a handle is open strikes its next
// call. Flags that bar an open, such as unreadable, leave handles already open as they are.
struct memory_file {
    std::string bytes;
    bool char_device = false;
    bool terminal = false;
    int64_t pipe_piece = 0; // a pipe when > 0: no seek, reads of at most this many bytes
    bool directory = false;
    bool read_only = false;
    // An offset in the file, not a count of bytes read; write_limit is an offset too.
    int64_t read_limit = no_limit;
    int64_t write_limit = no_limit;
    bool fail_close = false;
    bool fail_truncate = false;
    bool fail_seek = false;
    bool fail_sync = false;
    bool other_kind = false; // a link, a FIFO or another thing no regular file: never opened
    bool unreadable = false; // every open fails
    uint64_t owner = 0;
    int busy_locks = 0; // tries that find the file held elsewhere
};

// The handle number is the index in handles. Only the path is kept, not a pointer to the file, so
// a file removed under an open handle is noticed at the next lookup.
struct open_handle {
    std::string path; // empty when the handle is free
    int64_t position = 0;
    bool write_only = false;
};

// The reads of a file through all its handles, kept by name, so that they
// outlast a temporary file, which is gone with its handle.
struct read_traffic {
    int64_t limit = no_limit; // reads fail once this many bytes went through
    // Grows only while limit is set; without one, read_fails returns before it counts.
    int64_t bytes = 0;
    bool limit_reached = false;
    bool failed = false; // an injected read failure has struck
};

// std::map keeps its elements in place, so handles may refer to them by path.
std::map<std::string, memory_file> files;
std::map<std::string, read_traffic> traffic;
// Slots are emptied and reused, never erased singly, so the numbers of other handles stay valid.
std::vector<open_handle> handles;
std::vector<std::string> journal;
std::map<std::string, std::string> aliases;
bool temporary_refused = false;
bool new_files_refused = false;
bool new_files_fail = false;
bool folder_sticky = false;
uint64_t running_user = 0;
int stop_at_look = 0; // the look for a stop that finds one (from 1), 0 for none
int stop_found = 0;
int looks_for_a_stop = 0;

// Creates an empty file when the name is new, which lets a test set a fault before the name is
// first opened. The name then exists for every other lookup as well.
memory_file &file_at(const char *path)
{
    return files[path];
}

// The pointer goes into a vector: it must not be used after take_handle, which may grow the vector
// and move its elements.
open_handle *handle_at(int handle)
{
    if (handle < 0 || handle >= static_cast<int>(handles.size()) || handles[handle].path.empty())
        return nullptr;
    return &handles[handle];
}

// Null for a handle that is not open and also for an open one whose file was removed. Operations
// that need only the handle, such as memory_close and memory_identity, still work in the second
// case.
memory_file *file_of(int handle)
{
    open_handle *h = handle_at(handle);
    if (h == nullptr)
        return nullptr;
    auto it = files.find(h->path);
    return it == files.end() ? nullptr : &it->second;
}

bool is_pipe(const memory_file &f)
{
    return f.pipe_piece > 0;
}

// Picks the lowest free number, as POSIX open does. After a reset 0 to 2 are taken, so the first
// open gets 3.
int take_handle(const std::string &path)
{
    int handle = 0;
    while (handle < static_cast<int>(handles.size()) && !handles[handle].path.empty())
        handle++;
    if (handle == static_cast<int>(handles.size()))
        handles.emplace_back();
    handles[handle].path = path;
    handles[handle].position = 0;
    handles[handle].write_only = false;
    return handle;
}

bool writes_only(file_open_how how, const memory_file &f)
{
    if (how == file_open_write_empty || how == file_open_write_keep)
        return true;
    return how == file_open_create_keep && (f.char_device || is_pipe(f));
}

int memory_open(const char *named, file_open_how how)
{
    if (named == nullptr || *named == '\0')
        return -1;
    // Resolved one step only: a target that is itself an alias is not followed further. The handle
    // and the journal carry the target's name.
    auto alias = aliases.find(named);
    const char *path = alias == aliases.end() ? named : alias->second.c_str();
    auto it = files.find(path);
    bool reading = how == file_open_read || how == file_open_read_found;
    // Opening with file_open_read_write needs an existing file, just as the two reading ways do.
    bool creating = !reading && how != file_open_read_write;
    if (it == files.end()) {
        if (!creating)
            return -1;
        it = files.emplace(path, memory_file()).first;
    }
    memory_file &f = it->second;
    if (f.directory || f.unreadable || (f.read_only && !reading))
        return -1;
    // A file found beside another is opened only as a regular file, and
    // never under another name.
    if (how == file_open_read_found && (f.other_kind || f.char_device || is_pipe(f) || alias != aliases.end()))
        return -1;
    // Done after every refusal, so that a failed open leaves the bytes alone. Devices and pipes
    // keep theirs, there being no stored length to cut.
    bool emptying = how == file_open_create_empty || how == file_open_write_empty;
    if (emptying && !f.char_device && !is_pipe(f))
        f.bytes.clear();
    journal.push_back(std::string("open ") + path);
    int handle = take_handle(path);
    handles[handle].write_only = writes_only(how, f);
    return handle;
}

// A failed read may leave anything in the buffer (POSIX leaves its bytes
// unspecified): an injected one fills it with record lines, the bytes a
// reader that trusts them would take for a layout that goes on.
void scribble(void *buffer, size_t count)
{
    static const char line[] = "FLSH:X=1,Y=1,stale\r\n";
    char *to = static_cast<char *>(buffer);
    // The terminating zero is left out, so the 20-byte line repeats without gaps: a buffer of 50
    // bytes gets two lines and a half.
    for (size_t i = 0; i < count; i++)
        to[i] = line[i % (sizeof line - 1)];
}

// Takes n as already clipped to what the read would deliver. A read that passes is added to the
// traffic here, so this must be called exactly once per read.
bool read_fails(const std::string &path, const memory_file &f, int64_t position, int64_t n)
{
    // The whole read fails, with no short delivery first: with a limit of 2500, 1024 bytes at 2048
    // fail, while 452 bytes there pass.
    if (n > 0 && f.read_limit != no_limit && position + n > f.read_limit)
        return true;
    auto it = traffic.find(path);
    if (it == traffic.end() || it->second.limit == no_limit)
        return false;
    read_traffic &t = it->second;
    // The mark makes the failure permanent. With a limit of 1500, a first read of 1024 passes and
    // a second fails; a read of one byte then fails too, though 1025 would fit.
    if (t.limit_reached || (n > 0 && t.bytes + n > t.limit)) {
        t.limit_reached = true;
        return true;
    }
    t.bytes += n;
    return false;
}

int64_t memory_read(int handle, void *buffer, size_t count)
{
    open_handle *h = handle_at(handle);
    memory_file *f = file_of(handle);
    if (h == nullptr || f == nullptr || h->write_only)
        return -1;
    int64_t length = static_cast<int64_t>(f->bytes.size());
    // A seek or a truncation can leave the position past the end. With 100 bytes and position 150
    // the difference is -50, raised to 0, which reads as the end of the file.
    int64_t n = std::max<int64_t>(0, std::min<int64_t>(count, length - h->position));
    if (is_pipe(*f))
        n = std::min(n, f->pipe_piece);
    // The position has not moved yet, so a failed read leaves the handle where it stood.
    if (read_fails(h->path, *f, h->position, n)) {
        traffic[h->path].failed = true;
        scribble(buffer, count);
        return -1;
    }
    if (n > 0)
        std::memcpy(buffer, f->bytes.data() + h->position, static_cast<size_t>(n));
    h->position += n;
    return n;
}

int64_t memory_write(int handle, const void *bytes, size_t count)
{
    open_handle *h = handle_at(handle);
    memory_file *f = file_of(handle);
    if (h == nullptr || f == nullptr)
        return -1;
    // Logged before the limit applies, so a write cut short, even to nothing, appears with the
    // count asked for.
    journal.push_back("write " + h->path + " " + std::to_string(count));
    int64_t n = static_cast<int64_t>(count);
    // With a limit of 2500, a write of 1024 at 2048 transfers 452 bytes, and the next one
    // transfers 0.
    if (f->write_limit != no_limit)
        n = std::max<int64_t>(0, std::min<int64_t>(n, f->write_limit - h->position));
    if (n == 0)
        return 0;
    // Only ever grows the file, so overwriting its middle keeps the tail. A gap left by a seek
    // past the end becomes zero bytes: 10 bytes written at 150 into a file of 100 give 160, with
    // 50 zeros between.
    if (static_cast<int64_t>(f->bytes.size()) < h->position + n)
        f->bytes.resize(static_cast<size_t>(h->position + n), '\0');
    std::memcpy(&f->bytes[static_cast<size_t>(h->position)], bytes, static_cast<size_t>(n));
    h->position += n;
    return n;
}

int64_t memory_seek(int handle, int64_t offset, int whence)
{
    open_handle *h = handle_at(handle);
    memory_file *f = file_of(handle);
    if (h == nullptr || f == nullptr || f->fail_seek || is_pipe(*f) || whence < 0 || whence > 2)
        return -1;
    // The values 0, 1 and 2 count from the start, the position and the end. A result past the end
    // is allowed, and the file grows only when something is written there.
    int64_t base = whence == 0 ? 0 : whence == 1 ? h->position : static_cast<int64_t>(f->bytes.size());
    if (base + offset < 0)
        return -1;
    h->position = base + offset;
    return h->position;
}

int memory_truncate(int handle, int64_t length)
{
    open_handle *h = handle_at(handle);
    memory_file *f = file_of(handle);
    if (h == nullptr || f == nullptr || f->fail_truncate || length < 0)
        return -1;
    journal.push_back("truncate " + h->path + " " + std::to_string(length));
    // May lengthen the file with zeros as well as cut it. Positions of open handles stay, even
    // past the new end.
    f->bytes.resize(static_cast<size_t>(length), '\0');
    return 0;
}

int memory_close(int handle)
{
    open_handle *h = handle_at(handle);
    memory_file *f = file_of(handle);
    if (h == nullptr)
        return -1;
    journal.push_back("close " + h->path);
    // Read before the erase below, which destroys the file that f points to.
    bool fail = f != nullptr && f->fail_close;
    // A temporary file has no name to keep it once its handle is gone.
    if (h->path == memory_temporary)
        files.erase(h->path);
    // Emptying the path frees the slot, also when the close reports failure; the journal and the
    // comparison above need the path first.
    h->path.clear();
    return fail ? -1 : 0;
}

int memory_is_char_device(int handle)
{
    memory_file *f = file_of(handle);
    return f != nullptr && f->char_device;
}

int memory_is_regular_file(int handle)
{
    memory_file *f = file_of(handle);
    return f != nullptr && !f->char_device && !f->directory && !is_pipe(*f);
}

int memory_is_terminal(int handle)
{
    memory_file *f = file_of(handle);
    return f != nullptr && f->terminal;
}

int memory_same_file(const char *path_a, const char *path_b)
{
    if (path_a == nullptr || path_b == nullptr)
        return 0;
    return std::strcmp(path_a, path_b) == 0 && files.count(path_a) != 0;
}

// A try that does not wait finds the file held elsewhere while tries are
// left; a wait without end takes it.
int memory_try_lock(int handle, bool wait)
{
    open_handle *h = handle_at(handle);
    memory_file *f = file_of(handle);
    if (h == nullptr || f == nullptr)
        return -1;
    // With 2 tries left, two calls that do not wait return 1 and the third returns 0.
    if (f->busy_locks > 0) {
        if (!wait) {
            f->busy_locks--;
            journal.push_back("lock busy " + h->path);
            return 1;
        }
        f->busy_locks = 0;
    }
    journal.push_back("lock " + h->path);
    return 0;
}

// No time passes in memory.
void memory_pause(int) {}

// Files are told apart by name: two handles on one name are on one file.
int memory_identity(int handle, file_identity *id)
{
    open_handle *h = handle_at(handle);
    if (h == nullptr)
        return -1;
    id->volume = 1;
    // The same volume and hash as memory_look gives for the path, so that an open handle and a
    // looked-up name can be matched.
    id->file = std::hash<std::string>()(h->path);
    return 0;
}

int memory_sync(int handle)
{
    open_handle *h = handle_at(handle);
    memory_file *f = file_of(handle);
    if (h == nullptr || f == nullptr)
        return -1;
    // Logged before the fault is consulted, so a failing sync shows in the journal, whereas a
    // failing truncate does not.
    journal.push_back("sync " + h->path);
    return f->fail_sync ? -1 : 0;
}

int memory_sync_directory(const char *path)
{
    journal.push_back(std::string("sync folder of ") + path);
    return 0;
}

int memory_remove(const char *path)
{
    journal.push_back(std::string("remove ") + path);
    // Handles open on the name stay open, but their reads and writes fail from here on.
    return files.erase(path) == 1 ? 0 : -1;
}

// One temporary at a time, which is all a run needs; faults set on its name
// beforehand apply to it.
int memory_open_temporary()
{
    if (temporary_refused)
        return -1;
    memory_file &f = files[memory_temporary];
    f.bytes.clear();
    journal.push_back(std::string("open ") + memory_temporary);
    return take_handle(memory_temporary);
}

// Writes reach the bytes at once, so there is nothing to push out; only the handle is checked.
int memory_flush(int handle)
{
    return handle_at(handle) == nullptr ? -1 : 0;
}

int memory_own_name(int handle, const char *, char *name, size_t size)
{
    open_handle *h = handle_at(handle);
    // The size must leave room for the terminating zero: a path of 8 characters needs at least 9.
    if (h == nullptr || h->path.size() >= size)
        return -1;
    std::memcpy(name, h->path.c_str(), h->path.size() + 1);
    return 0;
}

int memory_look(const char *path, found_file *found)
{
    *found = found_file{found_nothing, {0, 0}, 0, folder_sticky};
    // A missing file is no error: the result is 0 with found_nothing. Aliases are not followed.
    auto it = files.find(path);
    if (it == files.end())
        return 0;
    const memory_file &f = it->second;
    bool regular = !f.other_kind && !f.directory && !f.char_device && !is_pipe(f);
    found->kind = regular ? found_regular_file : found_other;
    found->id = {1, std::hash<std::string>()(path)};
    found->owner = f.owner;
    return 0;
}

// Unlike memory_open, this never takes over an existing file. The handle in like must be open, but
// nothing is copied from it.
int memory_create_beside(const char *path, int like)
{
    if (path == nullptr || handle_at(like) == nullptr)
        return create_failed;
    // Tested before the other causes, so this answer wins when both faults are set or the path
    // exists.
    if (new_files_refused)
        return create_refused_by_folder;
    if (new_files_fail || files.count(path) != 0)
        return create_failed;
    files.emplace(path, memory_file()).first->second.owner = running_user;
    journal.push_back(std::string("open ") + path);
    return take_handle(path);
}

uint64_t memory_running_user()
{
    return running_user;
}

int memory_hold_stops()
{
    journal.push_back("hold stops");
    return 0;
}

int memory_pending_stop()
{
    looks_for_a_stop++;
    journal.push_back("look for a stop");
    return stop_at_look > 0 && looks_for_a_stop >= stop_at_look ? stop_found : 0;
}

// A folder is a name marked as one (its files are named under it by their
// paths alone): made where nothing stands, found where one stands.
int memory_make_folder(const char *path)
{
    journal.push_back(std::string("make folder ") + path);
    auto it = files.find(path);
    if (it == files.end()) {
        files[path].directory = true;
        return 0;
    }
    return it->second.directory ? 0 : -1;
}

} // namespace

void memory_files_reset()
{
    files.clear();
    traffic.clear();
    handles.clear();
    aliases.clear();
    temporary_refused = false;
    new_files_refused = false;
    new_files_fail = false;
    folder_sticky = false;
    running_user = 0;
    stop_at_look = 0;
    stop_found = 0;
    looks_for_a_stop = 0;
    // The list order matters: with no handles left, take_handle deals out 0, 1 and 2 in turn.
    for (const char *name : {memory_stdin, memory_stdout, memory_stderr}) {
        files.emplace(name, memory_file());
        take_handle(name);
    }
    journal.clear();
}

void memory_streams_reset()
{
    memory_files_reset();
    stream_setup(&memory_file_ops);
}

void memory_file_put(const char *path, const std::string &bytes)
{
    // Open handles keep their positions, so after a shorter replacement one may stand past the end
    // and read 0 bytes.
    file_at(path).bytes = bytes;
}

std::string memory_file_get(const char *path)
{
    auto it = files.find(path);
    return it == files.end() ? std::string() : it->second.bytes;
}

bool memory_file_exists(const char *path)
{
    return files.count(path) != 0;
}

void memory_file_remove(const char *path)
{
    files.erase(path);
}

void memory_file_make_char_device(const char *path)
{
    file_at(path).char_device = true;
}

void memory_file_make_terminal(const char *path)
{
    memory_file &f = file_at(path);
    f.char_device = true;
    f.terminal = true;
}

void memory_file_make_pipe(const char *path, int64_t piece)
{
    // A piece of 0 would mean that the file is no pipe, so anything below 1 becomes 1.
    file_at(path).pipe_piece = piece > 0 ? piece : 1;
}

void memory_file_alias(const char *alias, const char *path)
{
    aliases[alias] = path;
}

void memory_file_refuse_temporary()
{
    temporary_refused = true;
}

bool memory_temporary_exists()
{
    return files.count(memory_temporary) != 0;
}

void memory_file_make_directory(const char *path)
{
    file_at(path).directory = true;
}

void memory_file_make_read_only(const char *path)
{
    file_at(path).read_only = true;
}

void memory_file_fail_read_after(const char *path, int64_t bytes)
{
    file_at(path).read_limit = bytes;
}

void memory_file_fail_reads_after_traffic(const char *path, int64_t bytes)
{
    // A fresh entry restarts the count and forgets an earlier failure.
    traffic[path] = read_traffic{};
    traffic[path].limit = bytes;
}

int64_t memory_file_read_traffic(const char *path)
{
    auto it = traffic.find(path);
    return it == traffic.end() ? 0 : it->second.bytes;
}

bool memory_file_read_failed(const char *path)
{
    auto it = traffic.find(path);
    return it != traffic.end() && it->second.failed;
}

void memory_file_count_read_traffic(const char *path)
{
    // The count cannot pass this limit, so reads are tallied without the traffic fault striking.
    memory_file_fail_reads_after_traffic(path, INT64_MAX);
}

void memory_file_short_write_after(const char *path, int64_t bytes)
{
    file_at(path).write_limit = bytes;
}

void memory_file_fail_close(const char *path)
{
    file_at(path).fail_close = true;
}

void memory_file_fail_truncate(const char *path)
{
    file_at(path).fail_truncate = true;
}

void memory_file_fail_seek(const char *path)
{
    file_at(path).fail_seek = true;
}

void memory_file_fail_sync(const char *path)
{
    file_at(path).fail_sync = true;
}

void memory_file_hold_elsewhere(const char *path, int tries)
{
    file_at(path).busy_locks = tries;
}

void memory_file_refuse_new_files()
{
    new_files_refused = true;
}

void memory_file_fail_new_files()
{
    new_files_fail = true;
}

void memory_file_make_other_kind(const char *path)
{
    file_at(path).other_kind = true;
}

void memory_file_make_unreadable(const char *path)
{
    file_at(path).unreadable = true;
}

void memory_file_set_owner(const char *path, uint64_t owner)
{
    file_at(path).owner = owner;
}

void memory_folder_make_sticky()
{
    folder_sticky = true;
}

void memory_set_running_user(uint64_t user)
{
    running_user = user;
}

// Looks made since the reset count too: with look set to 2 after three looks, the very next one
// finds the stop.
void memory_stop_at_look(int look, int stop)
{
    stop_at_look = look;
    stop_found = stop;
}

int memory_looks_for_a_stop()
{
    return looks_for_a_stop;
}

std::vector<std::string> memory_file_journal()
{
    return journal;
}

// The entries are matched by position, so their order must be that of the fields in file_ops.
// Swapping two of the same signature, such as memory_is_char_device and memory_is_terminal, would
// still compile.
const file_ops memory_file_ops = {
    memory_open,
    memory_read,
    memory_write,
    memory_seek,
    memory_truncate,
    memory_close,
    memory_is_char_device,
    memory_is_regular_file,
    memory_is_terminal,
    memory_same_file,
    memory_try_lock,
    memory_pause,
    memory_identity,
    memory_open_temporary,
    memory_flush,
    memory_sync,
    memory_sync_directory,
    memory_remove,
    memory_own_name,
    memory_look,
    memory_create_beside,
    memory_running_user,
    memory_hold_stops,
    memory_pending_stop,
    memory_make_folder,
};
