// The streams over the real POSIX file layer: what only a real disk shows.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "block_cache.h"
#include "one_byte.h"
#include "stream.h"
#include "temp_dir.h"

namespace {

// Runs the streams and the system file operations against real files in a temporary folder, and
// checks what they leave there mostly with bare system calls. Before each test the fixture sets
// the streams up over a block cache laid on the system layer, and afterwards it finishes them
// while the folder still exists. Tests that need a rival for a lock fork a child, which takes the
// lock, reports through one pipe and holds on until another pipe closes.
class on_disk : public ::testing::Test {
protected:
    temp_dir dir;
    void SetUp() override { stream_setup(block_cache_over(&system_file_ops)); }
    void TearDown() override { stream_finish(); }
};

TEST_F(on_disk, a_read_only_file_refuses_writing_modes)
{
    // Root may write whatever the mode bits say, so the opens below would succeed.
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    std::string lib = dir.file("ro.lib");
    write_whole(lib, "keep");
    ASSERT_EQ(chmod(lib.c_str(), 0444), 0);
    for (const char *mode : {"w", "r+"})
        EXPECT_EQ(stream_open(lib.c_str(), mode), nullptr) << mode;
    EXPECT_EQ(stream_open_library(lib.c_str(), true), nullptr);
    // A refused "w" must not have cut the file before it failed.
    EXPECT_EQ(read_whole(lib), "keep");
}

TEST_F(on_disk, created_files_are_writable_by_all_under_the_umask)
{
    // The umask belongs to the whole process, so it is put back before the first ASSERT, which
    // would leave the test at once on failure. Under 027 the request 0666 becomes 0640.
    mode_t saved = umask(0);
    stream *s = stream_open(dir.file("open.lib").c_str(), "w");
    umask(027);
    stream *t = stream_open_library(dir.file("masked.lib").c_str(), true);
    umask(saved);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(t, nullptr);
    struct stat st;
    ASSERT_EQ(stat(dir.file("open.lib").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
    ASSERT_EQ(stat(dir.file("masked.lib").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Whether another open of the file could take the lock at once.
bool lock_is_free(const std::string &path)
{
    // An flock belongs to the open file, not to the process, so this fresh open competes even with
    // a stream of the same process. Closing it gives back a lock won here. A file that cannot be
    // opened counts as not free.
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// A lock another process holds on the library: an flock, or a POSIX record
// lock as lockf takes it (a record lock is the process's, so a child holds
// it). The child holds it until the pipe closes.
struct other_holder {
    pid_t pid;
    int keep;
};

// Returns only after the child's byte has come through the ready pipe, so the caller can rely on
// the lock being in place. The caller must hand the result to let_go, or the child stays.
other_holder hold_in_another_process(const std::string &path, bool record_lock)
{
    int ready[2], keep[2];
    if (pipe(ready) != 0 || pipe(keep) != 0)
        std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // With its own copy of the write end open, the child would never see the pipe close.
        close(keep[1]);
        int fd = ::open(path.c_str(), O_RDWR);
        char byte = 'h';
        // Length 0 makes lockf cover everything from the current offset, here 0, however far the
        // file grows. It needs a descriptor open for writing, hence O_RDWR.
        if (fd < 0 || (record_lock ? lockf(fd, F_LOCK, 0) : ::flock(fd, LOCK_EX)) != 0 ||
            write(ready[1], &byte, 1) != 1)
            _exit(1);
        while (read(keep[0], &byte, 1) > 0) {
        }
        // _exit skips the exit handlers and buffers copied from the parent by fork. The end of the
        // process drops either kind of lock.
        _exit(0);
    }
    // Without this, a child that failed before writing its byte would leave the read below waiting
    // forever instead of returning 0.
    close(ready[1]);
    close(keep[0]);
    char byte;
    EXPECT_EQ(read(ready[0], &byte, 1), 1) << "the other process did not take the lock";
    close(ready[0]);
    return {pid, keep[1]};
}

void let_go(const other_holder &h)
{
    // The close must come first, as the child ends only when its read sees the pipe closed. After
    // waitpid the lock is certainly gone.
    close(h.keep);
    waitpid(h.pid, nullptr, 0);
}

TEST_F(on_disk, a_library_stream_waits_for_an_flock_or_a_record_lock_as_long_as_it_is_told)
{
    std::string lib = dir.file("held.lib");
    for (bool record_lock : {false, true}) {
        SCOPED_TRACE(record_lock ? "lockf" : "flock");
        write_whole(lib, "GROUP:A\r\nENDGR:\r\n");
        // The child is forked before the stream is opened, so it inherits no descriptor of that
        // stream.
        other_holder other = hold_in_another_process(lib, record_lock);
        stream *s = stream_open_library(lib.c_str(), true);
        ASSERT_NE(s, nullptr);
        struct timespec before, after;
        clock_gettime(CLOCK_MONOTONIC, &before);
        EXPECT_EQ(stream_lock(s, 200), 1) << "held elsewhere";
        clock_gettime(CLOCK_MONOTONIC, &after);
        // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s gives 1000 -
        // 800 = 200 ms.
        double waited_ms = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
        EXPECT_GE(waited_ms, 190.0);
        EXPECT_LT(waited_ms, 5000.0);
        // lock_is_free tries only an flock, which on Linux does not conflict with a record lock.
        // With the child holding just the record lock, a busy answer could only come from the
        // stream.
        if (record_lock) {
            EXPECT_TRUE(lock_is_free(lib)) << "a try that found the record lock kept its flock";
        }
        let_go(other);
        EXPECT_EQ(stream_lock(s, 200), 0);
        EXPECT_FALSE(lock_is_free(lib));
        EXPECT_EQ(stream_close(s), 0);
    }
}

// What a neighbour may leave where the journal goes: a new file beside the
// library never goes through a link, and a found one is read only when it is
// a plain file, without waiting on a FIFO.
TEST_F(on_disk, a_file_made_beside_another_takes_its_bits_and_never_follows_a_link)
{
    std::string lib = dir.file("parts.lib"), target = dir.file("target"), link = dir.file("link");
    write_whole(lib, "GROUP:A\r\nENDGR:\r\n");
    ASSERT_EQ(::chmod(lib.c_str(), 0640), 0);
    stream *like = stream_open_library(lib.c_str(), true);
    ASSERT_NE(like, nullptr);
    // The target does not exist, so a create that followed the link would make it, and the check
    // of the target would show that.
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    int failure = 0;
    EXPECT_EQ(stream_create_beside(link.c_str(), like, &failure), nullptr);
    EXPECT_EQ(failure, create_failed);
    EXPECT_EQ(read_whole(target), "<missing>");

    std::string made = dir.file("made");
    stream *s = stream_create_beside(made.c_str(), like, &failure);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_close(s), 0);
    struct stat st;
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the library's bits, whatever the umask";
    EXPECT_EQ(stream_close(like), 0);
}

TEST_F(on_disk, a_found_file_is_opened_only_when_it_is_a_plain_file)
{
    std::string fifo = dir.file("fifo"), link = dir.file("link"), plain = dir.file("plain");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write_whole(plain, "x");
    ASSERT_EQ(symlink(plain.c_str(), link.c_str()), 0);
    // A blocking open of the FIFO for reading would hang here, since nobody writes to it.
    for (const std::string &path : {fifo, link, std::string("/dev/zero"), dir.file("")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(stream_open_found(path.c_str()), nullptr);
    }
    stream *s = stream_open_found(plain.c_str());
    ASSERT_NE(s, nullptr);
    char line[8];
    ASSERT_NE(stream_gets(line, sizeof line, s), nullptr);
    EXPECT_STREQ(line, "x");
    EXPECT_EQ(stream_close(s), 0);
    found_file found;
    ASSERT_EQ(stream_look(fifo.c_str(), &found), 0);
    EXPECT_EQ(found.kind, found_other);
    ASSERT_EQ(stream_look(link.c_str(), &found), 0);
    EXPECT_EQ(found.kind, found_other) << "a link is not what it points at";
    ASSERT_EQ(stream_look(plain.c_str(), &found), 0);
    EXPECT_EQ(found.kind, found_regular_file);
    EXPECT_EQ(found.owner, stream_running_user());
    // A missing name is a successful look with its own kind, not a failure.
    ASSERT_EQ(stream_look(dir.file("missing").c_str(), &found), 0);
    EXPECT_EQ(found.kind, found_nothing);
}

std::vector<std::string> names_in(const std::string &folder)
{
    std::vector<std::string> names;
    DIR *d = ::opendir(folder.c_str());
    // The marker keeps an unreadable folder from passing for an empty one.
    if (d == nullptr)
        return {"<cannot read the folder>"};
    while (struct dirent *e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    ::closedir(d);
    return names;
}

TEST_F(on_disk, a_temporary_file_has_no_name_in_tmpdir_and_keeps_what_was_written)
{
    const char *before = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer from getenv. Later the pointer is only
    // compared with null, to tell an unset variable from an empty one.
    std::string saved = before != nullptr ? before : "";
    std::string folder = dir.file("tmp");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::setenv("TMPDIR", folder.c_str(), 1), 0);
    int handle = system_file_ops.open_temporary();
    ASSERT_GE(handle, 0);
    // Checked while the handle is still open: the name is already gone, not just removed at close.
    EXPECT_EQ(names_in(folder), std::vector<std::string>{});
    EXPECT_EQ(system_file_ops.write(handle, "copied", 6), 6);
    EXPECT_EQ(system_file_ops.seek(handle, 0, 0), 0);
    char back[8] = {};
    EXPECT_EQ(system_file_ops.read(handle, back, sizeof back), 6);
    EXPECT_STREQ(back, "copied");
    EXPECT_EQ(system_file_ops.close(handle), 0);
    ASSERT_EQ(::setenv("TMPDIR", dir.file("missing").c_str(), 1), 0);
    // A TMPDIR that cannot be used is a failure; no other folder is tried in its place.
    EXPECT_EQ(system_file_ops.open_temporary(), -1);
    if (before != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

TEST_F(on_disk, an_append_handle_writes_after_bytes_another_writer_added)
{
    std::string lib = dir.file("shared.lib");
    write_whole(lib, "one\r\n");
    stream *s = stream_open_library(lib.c_str(), true);
    ASSERT_NE(s, nullptr);
    // The other writer comes after the stream was opened at a length of 5. The stream's text must
    // therefore land at the end as it is when written, offset 10, or it would overwrite "two".
    int fd = ::open(lib.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "two\r\n", 5), 5);
    ::close(fd);
    stream_print(s, "three\n");
    stream_close(s);
    EXPECT_EQ(read_whole(lib), "one\r\ntwo\r\nthree\r\n");
}

TEST_F(on_disk, a_write_to_a_full_device_sets_the_error_indicator)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    stream *s = stream_open("/dev/full", "w");
    ASSERT_NE(s, nullptr);
    // No terminal: its bytes go in blocks, so the first write is the flush's.
    EXPECT_EQ(stream_print(s, "ENDGR:\n"), 0);
    EXPECT_EQ(stream_flush(s), -1);
    EXPECT_EQ(stream_error(s), 1);
    std::string block(2000, 'x');
    EXPECT_EQ(stream_write(s, block.data(), block.size()), -1) << "a full block is written at once";
}

TEST_F(on_disk, dev_null_as_a_library_opens_and_has_no_end_to_find)
{
    stream *s = stream_open_library("/dev/null", true);
    ASSERT_NE(s, nullptr);
    stream_end end;
    EXPECT_EQ(stream_find_end(s, &end), -1);
    EXPECT_EQ(stream_seek(s, 0, 2), 0);
    EXPECT_EQ(stream_print(s, "GROUP:X\n"), 0);
    EXPECT_EQ(stream_flush(s), 0);
    EXPECT_EQ(stream_error(s), 0);
    EXPECT_EQ(stream_close(s), 0);
}

TEST_F(on_disk, a_pipe_as_a_library_is_written_where_it_stands)
{
    std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reading end is opened first, and O_NONBLOCK lets that succeed with no writer yet. The
    // stream's open for writing then finds a reader.
    int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    stream *s = stream_open_library(fifo.c_str(), true);
    ASSERT_NE(s, nullptr) << "nothing reads from the pipe";
    stream_end end;
    EXPECT_EQ(stream_find_end(s, &end), -1) << "no end search reads from the pipe";
    EXPECT_EQ(stream_seek(s, 0, 2), 0) << "end positioning succeeds without moving";
    stream_print(s, "GROUP:P\n");
    EXPECT_EQ(stream_flush(s), 0);
    char got[16] = {};
    // Seven characters and the line end written as two bytes make 9. The zeroed rest of the buffer
    // ends the string.
    EXPECT_EQ(::read(reader, got, sizeof got), 9);
    EXPECT_STREQ(got, "GROUP:P\r\n");
    stream_close(s);
    ::close(reader);
}

TEST_F(on_disk, a_descriptor_above_19_is_usable)
{
    // dup hands out the lowest free descriptor, so once it reaches 25 every lower one is taken and
    // the stream's file must get a higher one.
    std::vector<int> spare;
    while (spare.empty() || spare.back() < 25)
        spare.push_back(::dup(0));
    std::string lib = dir.file("high.lib");
    stream *s = stream_open(lib.c_str(), "w");
    for (int fd : spare)
        ::close(fd);
    ASSERT_NE(s, nullptr);
    stream_print(s, "ENDGR:\n");
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_whole(lib), "ENDGR:\r\n");
}

TEST_F(on_disk, a_sparse_library_of_3_gib_is_cut_at_its_logical_end)
{
    // 3 GiB is 3221225472, past the 2147483647 a signed 32-bit offset can hold. The shift is done
    // in 64 bits for the same reason.
    const int64_t length = int64_t(3) << 30;
    std::string lib = dir.file("big.lib");
    int fd = ::open(lib.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, length), 0);
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    // st_blocks counts units of 512 bytes. More than 1 MiB in use means the holes took real disk
    // space.
    if (st.st_blocks * 512 > (int64_t(1) << 20)) {
        ::close(fd);
        GTEST_SKIP() << "this file system has no sparse files";
    }
    // One mark before the searched tail, two inside it.
    const int64_t first_mark = length - 100;
    ASSERT_EQ(pwrite(fd, "\x1a", 1, length - 300), 1);
    // Written from two bytes earlier, so that the mark itself falls exactly on first_mark, right
    // after a line end.
    ASSERT_EQ(pwrite(fd, "\r\n\x1a", 3, first_mark - 2), 3);
    ASSERT_EQ(pwrite(fd, "\x1a", 1, length - 50), 1);
    ::close(fd);

    stream *s = stream_open_library(lib.c_str(), true);
    ASSERT_NE(s, nullptr);
    stream_end end;
    ASSERT_EQ(stream_find_end(s, &end), 0);
    // The earliest mark within the tail counts: not the one at length - 50, nor the one at length
    // - 300, which lies before the tail.
    EXPECT_EQ(end.logical_end, first_mark);
    ASSERT_EQ(stream_truncate(s, end.logical_end), 0);
    ASSERT_EQ(stat(lib.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, first_mark);
    EXPECT_EQ(stream_seek(s, 0, 2), 0);
    EXPECT_EQ(stream_tell(s), first_mark);
    stream_print(s, "GROUP:%s\n", "BIG");
    EXPECT_EQ(stream_close(s), 0);

    ASSERT_EQ(stat(lib.c_str(), &st), 0);
    // "GROUP:BIG" is 9 bytes and its line end 2, which makes 11. The cut removed the mark, so the
    // new text starts where it stood.
    EXPECT_EQ(st.st_size, first_mark + 11);
    fd = ::open(lib.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char tail[16] = {};
    // Asking for 16 bytes and getting 2 + 11 = 13 also shows that nothing follows the new line.
    EXPECT_EQ(pread(fd, tail, sizeof tail, first_mark - 2), 13);
    ::close(fd);
    EXPECT_EQ(std::string(tail, 13), "\r\nGROUP:BIG\r\n");
}

TEST_F(on_disk, exit_writes_out_the_library_and_sets_the_status)
{
    std::string lib = dir.file("exit.lib");
    // The statement runs in a child process and never closes its stream, so the bytes reach the
    // disk only if stream_exit writes them out. An exit status keeps the low 8 bits, which turns
    // -1 into 255.
    EXPECT_EXIT(
        {
            stream *s = stream_open(lib.c_str(), "w");
            stream_print(s, "ENDGR:\n");
            stream_exit(-1);
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_EQ(read_whole(lib), "ENDGR:\r\n");
}

} // namespace
