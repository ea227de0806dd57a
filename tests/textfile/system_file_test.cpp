// The streams over the operating system's own file layer, on a real disk:
// what holds on every system the program is built for. What only one system
// has is in posix_file_test.cpp or win32_file_test.cpp.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "block_cache.h"
#include "stream.h"
#include "temp_dir.h"

namespace {

// These tests run the streams on the system's file layer with the block cache between them. The
// directory is a member, so it is made before SetUp and destroyed after TearDown, when
// stream_finish has closed whatever a test left open.
class system_files : public ::testing::Test {
protected:
    temp_dir dir;
    void SetUp() override { stream_setup(block_cache_over(&system_file_ops)); }
    void TearDown() override { stream_finish(); }
};

// Whether another run could take the file's lock at once: a library stream
// of its own asks for it without waiting.
bool lock_is_free(const std::string &path)
{
    stream *other = stream_open_library(path.c_str(), true);
    // A refused open counts as held too, so a false from here does not tell which of the two steps
    // failed.
    if (other == nullptr)
        return false;
    bool free = stream_lock(other, 0) == 0;
    // The close gives back the lock just taken, so asking does not change the answer for the next
    // caller.
    stream_close(other);
    return free;
}

TEST_F(system_files, a_library_written_and_appended_keeps_the_dos_bytes)
{
    std::string lib = dir.file("parts.lib");
    stream *s = stream_open(lib.c_str(), "w");
    ASSERT_NE(s, nullptr);
    stream_print(s, "[Libraries]\nGROUP:%s\nENDGR:\n", "R1");
    EXPECT_EQ(stream_close(s), 0);
    write_whole(lib, read_whole(lib) + "\x1a"); // as a DOS editor leaves it

    s = stream_open_library(lib.c_str(), true);
    ASSERT_NE(s, nullptr);
    stream_end end;
    // The text is 13 + 10 + 8 = 31 bytes and the end mark is the 32nd, so the logical end is 31.
    // The cut has to come before the print, or the new group would land behind the mark.
    ASSERT_EQ(stream_find_end(s, &end), 0);
    EXPECT_EQ(stream_truncate(s, end.logical_end), 0);
    stream_print(s, "GROUP:%s\nENDGR:\n", "R2");
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_whole(lib), "[Libraries]\r\nGROUP:R1\r\nENDGR:\r\nGROUP:R2\r\nENDGR:\r\n");
}

TEST_F(system_files, a_directory_cannot_be_opened_in_any_mode)
{
    // On POSIX systems a plain open of a directory for reading succeeds, so the reading modes need
    // a check of what was opened.
    for (const char *mode : {"r", "rb", "r+", "w"})
        EXPECT_EQ(stream_open(dir.path.c_str(), mode), nullptr) << mode;
    EXPECT_EQ(stream_open_library(dir.path.c_str(), true), nullptr);
}

TEST_F(system_files, missing_files_and_folders_refuse_as_they_should)
{
    EXPECT_EQ(stream_open(dir.file("missing.pcb").c_str(), "r"), nullptr);
    // Opening for writing makes a missing file but not the folders on the way to it.
    EXPECT_EQ(stream_open(dir.file("no/such/dir.lib").c_str(), "w"), nullptr);
    EXPECT_EQ(stream_open_library(dir.file("no/such/dir.lib").c_str(), true), nullptr);
}

// A hard link is one file under two names; so is a path spelt otherwise.
TEST_F(system_files, one_file_is_known_by_its_identity_whatever_its_name)
{
    std::string a = dir.file("a.lib"), b = dir.file("b.lib"), link = dir.file("link.lib");
    write_whole(a, "a");
    write_whole(b, "b");
    std::filesystem::create_hard_link(a, link);
    EXPECT_EQ(stream_same_file(a.c_str(), link.c_str()), 1);
    EXPECT_EQ(stream_same_file(a.c_str(), (dir.path + "/./a.lib").c_str()), 1);
    EXPECT_EQ(stream_same_file(a.c_str(), b.c_str()), 0);
    // A name with no file behind it is simply not the same file; it is not reported as an error.
    EXPECT_EQ(stream_same_file(a.c_str(), dir.file("missing").c_str()), 0);

    // Streams that only read take no lock, so one file can be open twice here. TearDown closes all
    // three.
    stream *first = stream_open(a.c_str(), "r");
    stream *same = stream_open(link.c_str(), "r");
    stream *other = stream_open(b.c_str(), "r");
    ASSERT_TRUE(first != nullptr && same != nullptr && other != nullptr);
    EXPECT_EQ(stream_same_open_file(first, same), 1);
    EXPECT_EQ(stream_same_open_file(first, other), 0);
}

TEST_F(system_files, a_stream_that_writes_holds_the_file_alone_until_it_is_closed)
{
    struct lock_case {
        const char *mode; // nullptr: a library stream, held by stream_lock
        // Whether the lock is expected to be taken while the stream is open.
        bool holds;
    };
    const lock_case cases[] = {{nullptr, true}, {"w", true}, {"r+", true}, {"r", false}};
    std::string lib = dir.file("held.lib");
    for (const lock_case &c : cases) {
        SCOPED_TRACE(c.mode != nullptr ? c.mode : "library stream");
        // The file is written anew for each case, since "w" empties it and the reading modes need
        // it to exist.
        write_whole(lib, "GROUP:A\r\nENDGR:\r\n");
        stream *s = c.mode != nullptr ? stream_open(lib.c_str(), c.mode) : stream_open_library(lib.c_str(), true);
        ASSERT_NE(s, nullptr);
        if (c.mode == nullptr) {
            EXPECT_TRUE(lock_is_free(lib)) << "not held before it is asked to be";
            ASSERT_EQ(stream_lock(s, -1), 0);
        }
        EXPECT_EQ(lock_is_free(lib), !c.holds);
        EXPECT_EQ(stream_close(s), 0);
        // The close is the only release, for a lock taken by the open as well as for one asked for
        // by stream_lock.
        EXPECT_TRUE(lock_is_free(lib));
    }
}

TEST_F(system_files, a_run_waits_for_the_lock_as_long_as_it_is_told)
{
    std::string lib = dir.file("held.lib");
    write_whole(lib, "GROUP:A\r\nENDGR:\r\n");
    stream *first = stream_open_library(lib.c_str(), true);
    stream *second = stream_open_library(lib.c_str(), true);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_EQ(stream_lock(first, -1), 0);
    auto before = std::chrono::steady_clock::now();
    // A wait that runs out gives 1, where 0 means that the lock was taken. The bounds on the time
    // are wide: 190 ms allows for a timer that ends slightly early, and 5 seconds for a busy
    // machine.
    EXPECT_EQ(stream_lock(second, 200), 1);
    auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, std::chrono::milliseconds(190));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(stream_close(first), 0);
    // A stream whose wait ran out is still usable and can ask again, and it succeeds once the
    // first holder has closed.
    EXPECT_EQ(stream_lock(second, 200), 0);
    EXPECT_FALSE(lock_is_free(lib));
    EXPECT_EQ(stream_close(second), 0);
}

TEST_F(system_files, a_file_made_beside_another_refuses_a_name_that_exists_and_a_removed_name_is_gone)
{
    std::string lib = dir.file("parts.lib"), made = dir.file("made");
    stream *like = stream_open_library(lib.c_str(), false);
    ASSERT_NE(like, nullptr);
    int failure = 0;
    stream *s = stream_create_beside(made.c_str(), like, &failure);
    ASSERT_NE(s, nullptr);
    stream_print(s, "one\n");
    // The sync needs an open stream, so it comes before the close.
    EXPECT_EQ(stream_sync(s), 0);
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(read_whole(made), "one\n") << "no text rule on a file made beside";
    // The name is taken now, so the create fails and leaves the bytes there alone. The failure
    // code lets a caller tell this case, where another name may do, from a folder that refuses new
    // files.
    EXPECT_EQ(stream_create_beside(made.c_str(), like, &failure), nullptr);
    EXPECT_EQ(failure, create_failed) << "a name that exists is not the folder's refusal";
    EXPECT_EQ(read_whole(made), "one\n");
    EXPECT_EQ(stream_remove(made.c_str()), 0);
    EXPECT_EQ(read_whole(made), "<missing>");
    // The name passed no longer exists, yet the call succeeds: it is the folder holding the name
    // that is synced, so that the removal itself reaches the disk.
    EXPECT_EQ(stream_sync_directory(made.c_str()), 0);
    EXPECT_EQ(stream_remove(made.c_str()), -1);
    EXPECT_EQ(stream_close(like), 0);
}

} // namespace
