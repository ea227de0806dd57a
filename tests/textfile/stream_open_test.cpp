// Opening, the append cut, the stream table and rollback, over the in-memory
// file layer.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "memory_files.h"
#include "one_byte.h"
#include "stream.h"

namespace {

const char *const path = "parts.lib";
const std::string part = "GROUP:N\n";
// A text stream writes LF as CR LF, so part reads like this on disk; a binary stream leaves part
// as it is.
const std::string part_on_disk = "GROUP:N\r\n";

// One row of the append table: the file before the open, what the open must leave of it, and the
// mode. When exists is false no file is put there, and before must be empty because its size still
// decides whether a cut is expected.
struct append_case {
    const char *shows;
    bool exists;
    std::string before;
    std::string after_open;
    const char *mode;
};

// GoogleTest finds this through the argument's type and prints the row's label on a failure
// instead of the raw bytes of the structure.
void PrintTo(const append_case &c, std::ostream *os)
{
    *os << c.shows;
}

class append_open : public ::testing::TestWithParam<append_case> {
protected:
    void SetUp() override { memory_streams_reset(); }
};

TEST_P(append_open, cuts_at_the_logical_end_and_appends_after_it)
{
    const append_case &c = GetParam();
    if (c.exists)
        memory_file_put(path, c.before);
    stream *s = stream_open(path, c.mode);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(memory_file_get(path), c.after_open);
    // The stream already stands at the logical end when the open returns, before any seek.
    EXPECT_EQ(stream_tell(s), static_cast<int64_t>(c.after_open.size()));
    // Only a cut that shortens the file is made.
    int cuts = 0;
    // rfind with position 0 matches only at the start, so this counts the journal entries that
    // begin with "truncate ".
    for (const std::string &step : memory_file_journal())
        cuts += step.rfind("truncate ", 0) == 0;
    EXPECT_EQ(cuts, c.after_open.size() < c.before.size() ? 1 : 0);
    // The driver positions the stream at its end before it writes.
    EXPECT_EQ(stream_seek(s, 0, 2), 0);
    stream_write(s, part.data(), part.size());
    stream_close(s);
    // The append itself is checked in both forms: after "ab" the LF of part is stored alone, after
    // the text modes as CR LF.
    bool binary = std::string(c.mode).find('b') != std::string::npos;
    EXPECT_EQ(memory_file_get(path), c.after_open + (binary ? part : part_on_disk));
}

// The table below is built from these strings. Definitions in one file are initialised in order,
// so they must stay above it.
const std::string library = "[Libraries]\r\nGROUP:A\r\nENDGR:\r\n";
// library is 30 bytes, so 98 marks fill it up to 128.
const std::string padded = library + std::string(128 - library.size() % 128, '\x1a');

// The rule behind the rows: the first 0x1A within the last 128 bytes is the logical end. With 30
// bytes of library and 200 marks the file has 230 bytes, the search starts at 102, and 72 marks
// stay. In the row with 300 'p', 82 marks after 302 bytes make 384; the search starts at 256 and
// finds the first mark at 302. Literals such as "ab\x1a" "cd" are split because the hex escape
// would otherwise take in the letters after it.
const append_case append_cases[] = {
    {"ends with ENDGR CR LF 0x1A: cut just before the mark", true, library + "\x1a", library, "a+"},
    {"padded with 0x1A to a 128-byte record: cut at the first of them", true,
     std::string(300, 'p') + "\r\n" + std::string(128 - 302 % 128, '\x1a'),
     std::string(300, 'p') + "\r\n", "a+"},
    {"more than 128 bytes of 0x1A: cut 128 bytes before the end", true,
     library + std::string(200, '\x1a'), library + std::string(72, '\x1a'), "a+"},
    {"a 0x1A more than 128 bytes before the end: unchanged", true,
     "old\x1a" + std::string(200, 'b'), "old\x1a" + std::string(200, 'b'), "a+"},
    {"no 0x1A at all: unchanged", true, library, library, "a+"},
    {"missing: created with 0 bytes", false, "", "", "a+"},
    {"0 bytes: unchanged", true, "", "", "a+"},
    {"fewer than 128 bytes are searched whole", true, "ab\x1a" "cd\x1a" "ef", "ab", "a+"},
    {"exactly 128 bytes with the mark first: cut to nothing", true,
     "\x1a" + std::string(127, 'q'), "", "a+"},
    {"129 bytes: the first byte lies outside the search", true,
     "\x1a\x1a" + std::string(127, 'q'), "\x1a", "a+"},
    {"\"a\" without \"+\" cuts the same way", true, library + "\x1a\x1a", library, "a"},
    {"binary append keeps the marks: the end is the physical end", true, library + "\x1a",
     library + "\x1a", "ab"},
};

INSTANTIATE_TEST_SUITE_P(cases, append_open, ::testing::ValuesIn(append_cases));

class opening : public ::testing::Test {
protected:
    void SetUp() override { memory_streams_reset(); }
};

TEST_F(opening, a_padded_library_loses_all_its_padding)
{
    // The file is exactly 128 bytes, so the search covers all of it and meets the first of the 98
    // marks. Nothing is written, so the open alone must remove them.
    memory_file_put(path, padded);
    stream *s = stream_open(path, "a+");
    ASSERT_NE(s, nullptr);
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), library);
}

// After the cut an older mark may lie among the new last 128 bytes: end
// positioning then stands before it, while the append handle still writes
// at the physical end. Whoever needs the cut position takes it before.
TEST_F(opening, end_positioning_after_the_cut_can_meet_an_older_mark)
{
    // The marks stand at 100 and 200 in 300 bytes. The open searches from 172, finds the one at
    // 200 and cuts there. The 200 bytes left are then searched from 72, which brings the mark at
    // 100 into reach, so the seek gives 100 while the write still lands at 200.
    std::string old = std::string(100, 'o') + "\x1a" + std::string(99, 'k') + "\x1a" +
                      std::string(99, 't');
    memory_file_put(path, old);
    stream *s = stream_open(path, "a+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_tell(s), 200) << "the stream stands at the cut";
    EXPECT_EQ(stream_seek(s, 0, 2), 0);
    EXPECT_EQ(stream_tell(s), 100);
    stream_write(s, "new", 3);
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), old.substr(0, 200) + "new");
}

TEST_F(opening, an_unreadable_tail_makes_the_physical_end_the_logical_end)
{
    memory_file_put(path, library + "\x1a");
    // Reads fail from the first byte on, so the open cannot look for the mark. It must then keep
    // the file whole rather than cut on a guess, and the later seek stops after the mark, at 31.
    memory_file_fail_read_after(path, 0);
    stream *s = stream_open(path, "a+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(memory_file_get(path), library + "\x1a");
    EXPECT_EQ(stream_seek(s, 0, 2), 0);
    EXPECT_EQ(stream_tell(s), static_cast<int64_t>(library.size() + 1));
}

TEST_F(opening, a_failed_cut_or_seek_still_opens)
{
    memory_file_put(path, library + "\x1a");
    // A cut that fails is not reported by the open: the mark simply stays in the file, and a
    // caller cannot conclude from a stream that the padding is gone.
    memory_file_fail_truncate(path);
    stream *s = stream_open(path, "a+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(memory_file_get(path), library + "\x1a");
    stream_close(s);

    // The same holds for positioning: the open gives a stream, and the failure shows only when the
    // caller seeks to the end itself.
    memory_file_fail_seek(path);
    s = stream_open(path, "a+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_seek(s, 0, 2), -1) << "the driver's end positioning sees the failure";
}

TEST_F(opening, a_character_device_for_appending_is_neither_searched_nor_cut)
{
    memory_file_put("PRN", "ab\x1a" "cd");
    memory_file_make_char_device("PRN");
    stream *s = stream_open("PRN", "a+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(memory_file_get("PRN"), "ab\x1a" "cd");
    EXPECT_EQ(stream_seek(s, 0, 2), 0) << "end positioning succeeds without moving";
    EXPECT_EQ(stream_tell(s), 0);
    // No flush follows, so the byte must reach the device at once. It replaces the 'a' at position
    // 0; an append handle would have put it after the 'd'.
    stream_putc('X', s);
    EXPECT_EQ(memory_file_get("PRN"), "Xb\x1a" "cd") << "not an append handle";
}

// One row of the mode table: whether a file holding "old" and CR LF is there first, whether the
// open must succeed, and what must be left.
struct mode_case {
    const char *shows;
    const char *mode;
    bool exists;
    bool opens;
    std::string after; // the bytes after the open ("<missing>" when no file)
};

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
    // This is checked after refused opens too, so a mode that fails must neither empty the file
    // nor create one.
    EXPECT_EQ(memory_file_exists(path) ? memory_file_get(path) : "<missing>", c.after);
}

// The first byte of the mode decides: 'r' needs the file, 'w' empties or creates it, 'a' creates
// it when missing, and anything else is refused before the file is touched.
const mode_case mode_cases[] = {
    {"\"r\" needs an existing file", "r", false, false, "<missing>"},
    {"\"r\" keeps the bytes", "r", true, true, "old\r\n"},
    {"\"r+\" needs an existing file", "r+", false, false, "<missing>"},
    {"\"r+\" keeps the bytes", "r+", true, true, "old\r\n"},
    {"\"w\" empties an existing file", "w", true, true, ""},
    {"\"w\" creates a missing file", "w", false, true, ""},
    {"\"wb+\" empties too", "wb+", true, true, ""},
    {"\"a\" creates a missing file", "a", false, true, ""},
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
    memory_file_put(path, "r");
    stream *s = stream_open(path, c.mode);
    ASSERT_NE(s, nullptr);
    // The append modes open at the end, so the stream goes back to the start, where the 'r' can be
    // read.
    stream_seek(s, 0, 0);
    // "w" and "w+" have emptied the file, so even an allowed read gives -1. The end indicator
    // tells the two apart: "w+" reaches the end, while "w" is refused and sets the error indicator
    // instead.
    EXPECT_EQ(read_one_byte(s) != -1 || stream_eof(s), c.reads) << c.mode;
    EXPECT_EQ(stream_error(s) == 0, c.reads) << c.mode;
    // The rewind clears the error that a refused read has just set; without it the last check
    // would fail for "w" and "a".
    stream_rewind(s);
    EXPECT_EQ(stream_putc('w', s) == 'w', c.writes) << c.mode;
    EXPECT_EQ(stream_error(s) == 0, c.writes) << c.mode;
}

const direction_case direction_cases[] = {
    {"r", true, false},  {"rb", true, false}, {"r+", true, true}, {"w", false, true},
    {"w+", true, true},  {"a", false, true},  {"a+", true, true}, {"ab+", true, true},
};

INSTANTIATE_TEST_SUITE_P(cases, open_directions, ::testing::ValuesIn(direction_cases));

TEST_F(opening, a_directory_or_read_only_file_refuses_what_it_must)
{
    memory_file_make_directory("dir");
    // A directory is refused in each of these modes, plain reading included.
    for (const char *mode : {"r", "r+", "w", "a+"})
        EXPECT_EQ(stream_open("dir", mode), nullptr) << mode;
    memory_file_put("ro.lib", "keep");
    memory_file_make_read_only("ro.lib");
    // The "w" must be refused before it empties anything, which the bytes compared at the end
    // confirm.
    for (const char *mode : {"r+", "w", "a+"})
        EXPECT_EQ(stream_open("ro.lib", mode), nullptr) << mode;
    EXPECT_NE(stream_open("ro.lib", "r"), nullptr);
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
    // All other entries are in use, so the new stream must get the one just freed, at the same
    // address. A caller that kept the old pointer would then be using the new file.
    EXPECT_EQ(stream_open("f17", "w"), open[7]);
    EXPECT_EQ(stream_close(open[7]), 0);
    EXPECT_EQ(stream_close(open[7]), -1) << "a free entry cannot be closed again";
}

TEST_F(opening, a_failed_open_takes_no_entry)
{
    // Thirty failures are more than the 17 entries, so an open that kept its entry on failure
    // would leave none for the loop below.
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
    EXPECT_EQ(stream_putc('i', stream_standard(stream_input)), -1) << "input is \"r\"";
    EXPECT_EQ(stream_standard(3), nullptr);
    // The two outputs are compared only after stream_finish, which must have written out whatever
    // was still pending. Both are text streams, so LF becomes CR LF here as well.
    stream_finish();
    EXPECT_EQ(memory_file_get(memory_stdout), "o\r\n");
    EXPECT_EQ(memory_file_get(memory_stderr), "e\r\n");
}

TEST_F(opening, a_library_stream_keeps_the_bytes_until_truncate_empties_them)
{
    memory_file_put(path, library);
    stream *s = stream_open_library(path, false);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(memory_file_get(path), library);
    EXPECT_EQ(read_one_byte(s), -1) << "like \"w\", not open for reading";
    // Opening and emptying are separate steps, so a caller can take the lock in between and the
    // old bytes survive if it cannot. The refused read just before does not stop the cut.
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
    EXPECT_EQ(stream_hold_alone(s, -1), 0);
    // The first journal is a copy taken before the lock, so it has to be fetched again to show the
    // new entry.
    journal = memory_file_journal();
    EXPECT_EQ(journal.back(), "lock new.lib");
}

TEST_F(opening, truncate_rolls_back_a_partly_written_part)
{
    memory_file_put(path, library + "\x1a");
    stream *s = stream_open(path, "a+");
    ASSERT_NE(s, nullptr);
    stream_seek(s, 0, 2);
    // The open has removed the mark, so start is 30, the length of library. It has to be taken
    // before the first write to serve as the rollback point.
    int64_t start = stream_tell(s);
    // Each line is 24 bytes on disk, 4800 in all, enough for part of them to reach the file
    // without a flush. The rollback then has both kinds to undo: bytes in the file and bytes still
    // waiting in the stream.
    for (int i = 0; i < 200; i++)
        stream_print(s, "FLSH:X=0.000,Y=0.000,%s\n", "a");
    ASSERT_GT(memory_file_get(path).size(), library.size()) << "some of the part reached the file";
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
    // Unlike the cut made while opening, this one reports its failure, since a caller that rolls
    // back must know that the partial bytes are still there.
    EXPECT_EQ(stream_truncate(s, 0), -1);
    EXPECT_EQ(stream_truncate(s, -1), -1);
}

TEST_F(opening, same_file_asks_the_file_layer)
{
    memory_file_put("a.lib", "");
    EXPECT_EQ(stream_same_file("a.lib", "a.lib"), 1);
    EXPECT_EQ(stream_same_file("a.lib", "b.lib"), 0);
    // b.lib is never created, so equal names alone do not make the answer 1.
    EXPECT_EQ(stream_same_file("b.lib", "b.lib"), 0) << "a missing file is no file";
}

} // namespace
