// Opening, the stream table, a library's stream and its cut back, over the
// in-memory file layer.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "memory_files.h"
#include "one_byte.h"
#include "stream.h"

namespace {

const char *const path = "parts.lib";

const std::string library = "[Libraries]\r\nGROUP:A\r\nENDGR:\r\n";

// Tests here leave streams open when they end and rely on the reset before each one to free the
// table's entries. The test that counts seventeen opens needs them all free at its start.
class opening : public ::testing::Test {
protected:
    void SetUp() override { memory_streams_reset(); }
};

// After a cut an older mark may lie among the new last 128 bytes: end
// positioning then stands before it, while the append handle still writes
// at the physical end. Whoever needs the cut position takes it before.
TEST_F(opening, end_positioning_after_a_cut_can_meet_an_older_mark)
{
    // The marks stand at offsets 100 and 200 of 300 bytes. The last 128 bytes start at 172, so
    // before the cut the mark at 200 is in reach. After it they are bytes 72 to 199, and the mark
    // at 100 is the one found.
    std::string old = std::string(100, 'o') + "\x1a" + std::string(99, 'k') + "\x1a" +
                      std::string(99, 't');
    memory_file_put(path, old);
    stream *s = stream_open_library(path, true);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(stream_truncate(s, 200), 0);
    EXPECT_EQ(stream_tell(s), 200) << "the stream stands at the cut";
    EXPECT_EQ(stream_seek(s, 0, 2), 0);
    EXPECT_EQ(stream_tell(s), 100);
    // The stream tells 100 here, yet the three bytes land at offset 200 and the file grows to 203
    // bytes. The position that tell gives after end positioning is therefore no promise of where a
    // library's next write goes.
    stream_write(s, "new", 3);
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), old.substr(0, 200) + "new");
}

TEST_F(opening, an_unreadable_tail_makes_the_physical_end_the_logical_end)
{
    memory_file_put(path, library + "\x1a");
    // With reads failing from offset 0 the tail cannot be searched for a mark. The library is 30
    // bytes and the mark makes 31, so both fields are 31, where a readable tail would give a
    // logical end of 30.
    memory_file_fail_read_after(path, 0);
    stream *s = stream_open_library(path, true);
    ASSERT_NE(s, nullptr);
    stream_end end;
    ASSERT_EQ(stream_find_end(s, &end), 0);
    EXPECT_EQ(end.length, static_cast<int64_t>(library.size() + 1));
    EXPECT_EQ(end.logical_end, end.length);
    EXPECT_EQ(memory_file_get(path), library + "\x1a");
}

// A stream that is not null does not prove that the end was found. A caller that needs the end has
// to look at the result of stream_find_end or of the seek.
TEST_F(opening, a_library_whose_end_cannot_be_found_still_opens_and_says_so)
{
    memory_file_put(path, library + "\x1a");
    memory_file_fail_seek(path);
    stream *s = stream_open_library(path, true);
    ASSERT_NE(s, nullptr);
    stream_end end;
    EXPECT_EQ(stream_find_end(s, &end), -1);
    EXPECT_EQ(stream_seek(s, 0, 2), -1) << "end positioning sees the failure";
    EXPECT_EQ(memory_file_get(path), library + "\x1a");
}

TEST_F(opening, a_character_device_as_a_library_is_neither_searched_nor_cut_nor_appended_to)
{
    // The literal is split because a hex escape takes in all hex digits that follow it: c and d
    // would otherwise become part of the escape.
    memory_file_put("PRN", "ab\x1a" "cd");
    memory_file_make_char_device("PRN");
    stream *s = stream_open_library("PRN", true);
    ASSERT_NE(s, nullptr);
    stream_end end;
    EXPECT_EQ(stream_find_end(s, &end), -1) << "a device has no end to find";
    EXPECT_EQ(stream_truncate(s, 0), 0) << "nor a length to cut";
    EXPECT_EQ(memory_file_get("PRN"), "ab\x1a" "cd");
    EXPECT_EQ(stream_seek(s, 0, 2), 0) << "end positioning succeeds without moving";
    EXPECT_EQ(stream_tell(s), 0);
    // The position is still 0, so the X replaces the a. An append handle would have put it after
    // the five bytes already there.
    write_one_byte('X', s);
    EXPECT_EQ(stream_flush(s), 0);
    EXPECT_EQ(memory_file_get("PRN"), "Xb\x1a" "cd") << "not an append handle";
}

struct mode_case {
    const char *shows;
    const char *mode;
    // When true, the file holds "old" and CR LF before the open; when false, the reset has left no
    // file of that name.
    bool exists;
    bool opens;
    std::string after; // the bytes after the open ("<missing>" when no file)
};

// GoogleTest finds this by argument lookup and shows the sentence for a failing row; without it
// the struct would be printed as raw bytes.
void PrintTo(const mode_case &c, std::ostream *os)
{
    *os << c.shows;
}

class open_modes : public ::testing::TestWithParam<mode_case> {
protected:
    void SetUp() override { memory_streams_reset(); }
};

TEST_P(open_modes, decide_what_happens_to_the_file)
{
    const mode_case &c = GetParam();
    if (c.exists)
        memory_file_put(path, "old\r\n");
    stream *s = stream_open(path, c.mode);
    EXPECT_EQ(s != nullptr, c.opens);
    // Looked at with the stream still open, so an emptied or created file must be so from the open
    // itself, not from a later flush or close.
    EXPECT_EQ(memory_file_exists(path) ? memory_file_get(path) : "<missing>", c.after);
}

// Rows that must fail are checked for side effects too: an existing file keeps its bytes, and a
// missing one is not created.
const mode_case mode_cases[] = {
    {"\"r\" needs an existing file", "r", false, false, "<missing>"},
    {"\"r\" keeps the bytes", "r", true, true, "old\r\n"},
    {"\"r+\" needs an existing file", "r+", false, false, "<missing>"},
    {"\"r+\" keeps the bytes", "r+", true, true, "old\r\n"},
    {"\"w\" empties an existing file", "w", true, true, ""},
    {"\"w\" creates a missing file", "w", false, true, ""},
    {"\"wb+\" empties too", "wb+", true, true, ""},
    {"\"a\" is no mode of its own: a library is opened as a library", "a", true, false, "old\r\n"},
    {"any other first byte fails and touches nothing", "x", true, false, "old\r\n"},
    {"a '+' first is not a direction", "+w", false, false, "<missing>"},
    {"an empty mode fails", "", false, false, "<missing>"},
};

INSTANTIATE_TEST_SUITE_P(cases, open_modes, ::testing::ValuesIn(mode_cases));

struct direction_case {
    const char *mode;
    bool reads;
    bool writes;
};

class open_directions : public ::testing::TestWithParam<direction_case> {
protected:
    void SetUp() override { memory_streams_reset(); }
};

TEST_P(open_directions, allow_reading_and_writing_as_the_mode_says)
{
    const direction_case &c = GetParam();
    // The modes that start with w empty this file again at the open, so for them there is no byte
    // left to read.
    memory_file_put(path, "r");
    stream *s = stream_open(path, c.mode);
    ASSERT_NE(s, nullptr);
    stream_seek(s, 0, 0);
    // A read counts as allowed if it gives a byte or meets the end. "w+" gives -1 on its emptied
    // file but sets the end indicator; "w" gives -1 without it.
    EXPECT_EQ(read_one_byte(s) != -1 || stream_eof(s), c.reads) << c.mode;
    EXPECT_EQ(stream_error(s) == 0, c.reads) << c.mode;
    // For "w" the refused read has set the error indicator. The rewind has to clear it, or the
    // check after the write would see the old error.
    stream_rewind(s);
    EXPECT_EQ(write_one_byte('w', s) == 'w', c.writes) << c.mode;
    EXPECT_EQ(stream_error(s) == 0, c.writes) << c.mode;
}

const direction_case direction_cases[] = {
    {"r", true, false}, {"rb", true, false}, {"r+", true, true}, {"w", false, true},
    {"w+", true, true}, {"wb+", true, true},
};

INSTANTIATE_TEST_SUITE_P(cases, open_directions, ::testing::ValuesIn(direction_cases));

TEST_F(opening, a_directory_or_read_only_file_refuses_what_it_must)
{
    memory_file_make_directory("dir");
    for (const char *mode : {"r", "r+", "w"})
        EXPECT_EQ(stream_open("dir", mode), nullptr) << mode;
    EXPECT_EQ(stream_open_library("dir", true), nullptr);
    memory_file_put("ro.lib", "keep");
    memory_file_make_read_only("ro.lib");
    for (const char *mode : {"r+", "w"})
        EXPECT_EQ(stream_open("ro.lib", mode), nullptr) << mode;
    EXPECT_EQ(stream_open_library("ro.lib", true), nullptr);
    EXPECT_NE(stream_open("ro.lib", "r"), nullptr);
    // The refused "w" must not have emptied the file on its way to failing.
    EXPECT_EQ(memory_file_get("ro.lib"), "keep");
}

TEST_F(opening, the_table_holds_seventeen_files_besides_the_standard_streams)
{
    std::vector<stream *> open;
    for (int i = 0; i < 17; i++) {
        stream *s = stream_open(("f" + std::to_string(i)).c_str(), "w");
        ASSERT_NE(s, nullptr) << i;
        open.push_back(s);
    }
    EXPECT_EQ(stream_open("f17", "w"), nullptr);
    EXPECT_FALSE(memory_file_exists("f17")) << "the full table refuses before touching the file";
    EXPECT_EQ(stream_close(open[7]), 0);
    // Entry 7 is the one free entry, so the new stream gets the same address. A pointer kept after
    // its close can thus come to mean another file.
    EXPECT_EQ(stream_open("f17", "w"), open[7]);
    EXPECT_EQ(stream_close(open[7]), 0);
    EXPECT_EQ(stream_close(open[7]), -1) << "a free entry cannot be closed again";
}

TEST_F(opening, a_failed_open_takes_no_entry)
{
    // Thirty failures are more than the table has entries. If even one of them kept its entry,
    // fewer than seventeen of the opens below would succeed.
    for (int i = 0; i < 30; i++)
        EXPECT_EQ(stream_open("missing.pcb", "r"), nullptr);
    int opened = 0;
    while (stream_open(("g" + std::to_string(opened)).c_str(), "w") != nullptr)
        opened++;
    EXPECT_EQ(opened, 17);
}

TEST_F(opening, the_standard_streams_sit_on_handles_0_to_2)
{
    EXPECT_EQ(stream_print(stream_standard(stream_output), "o\n"), 0);
    EXPECT_EQ(stream_print(stream_standard(stream_errors), "e\n"), 0);
    EXPECT_EQ(write_one_byte('i', stream_standard(stream_input)), -1) << "input is \"r\"";
    EXPECT_EQ(stream_standard(3), nullptr);
    // Output may still be pending until this call, so the files are compared after it. Each LF
    // printed has by then become CR LF.
    stream_finish();
    EXPECT_EQ(memory_file_get(memory_stdout), "o\r\n");
    EXPECT_EQ(memory_file_get(memory_stderr), "e\r\n");
}

TEST_F(opening, a_library_stream_keeps_the_bytes_until_truncate_empties_them)
{
    memory_file_put(path, library);
    stream *s = stream_open_library(path, false);
    ASSERT_NE(s, nullptr);
    // Unlike "w", this open empties nothing; the old bytes go when stream_truncate is called.
    EXPECT_EQ(memory_file_get(path), library);
    EXPECT_EQ(read_one_byte(s), -1) << "like \"w\", not open for reading";
    EXPECT_EQ(stream_truncate(s, 0), 0);
    EXPECT_EQ(memory_file_get(path), "");
    stream_print(s, "[Libraries]\n");
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), "[Libraries]\r\n");

    s = stream_open_library("new.lib", true);
    ASSERT_NE(s, nullptr) << "a missing file is created";
    EXPECT_TRUE(memory_file_exists("new.lib"));
    std::vector<std::string> journal = memory_file_journal();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "lock new.lib"), 0) << "held only when asked";
    EXPECT_EQ(stream_lock(s, -1), 0);
    // The journal is held here as a copy, so it has to be fetched again to show the lock.
    journal = memory_file_journal();
    EXPECT_EQ(journal.back(), "lock new.lib");
}

TEST_F(opening, truncate_rolls_back_a_partly_written_part)
{
    memory_file_put(path, library + "\x1a");
    stream *s = stream_open_library(path, true);
    ASSERT_NE(s, nullptr);
    // Cutting at 30 removes the end mark, so the new part follows the library's text directly and
    // not a mark at which text reading would stop.
    ASSERT_EQ(stream_truncate(s, static_cast<int64_t>(library.size())), 0);
    int64_t start = stream_tell(s);
    // Each line is 24 bytes with its CR LF, 4800 in all: enough that some has reached the file
    // while the rest may still be pending.
    for (int i = 0; i < 200; i++)
        stream_print(s, "FLSH:X=0.000,Y=0.000,%s\n", "a");
    ASSERT_GT(memory_file_get(path).size(), library.size()) << "some of the part reached the file";
    // The cut has to drop pending bytes as well as written ones. Any left in the buffer would be
    // written by the close below and spoil the rollback.
    EXPECT_EQ(stream_truncate(s, start), 0);
    EXPECT_EQ(stream_tell(s), start);
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(memory_file_get(path), library) << "nothing pending came out at close";
}

TEST_F(opening, truncate_reports_a_refused_cut)
{
    memory_file_put(path, library);
    stream *s = stream_open_library(path, false);
    ASSERT_NE(s, nullptr);
    memory_file_fail_truncate(path);
    EXPECT_EQ(stream_truncate(s, 0), -1);
    EXPECT_EQ(stream_truncate(s, -1), -1);
}

// A result of 0 does not say that two different files exist: it also comes back for a missing file
// compared with itself.
TEST_F(opening, same_file_asks_the_file_layer)
{
    memory_file_put("a.lib", "");
    EXPECT_EQ(stream_same_file("a.lib", "a.lib"), 1);
    EXPECT_EQ(stream_same_file("a.lib", "b.lib"), 0);
    EXPECT_EQ(stream_same_file("b.lib", "b.lib"), 0) << "a missing file is no file";
}

} // namespace
