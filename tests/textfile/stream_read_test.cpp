// Reading through the DOS text rules, over the in-memory file layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_files.h"
#include "one_byte.h"
#include "stream.h"

namespace {

const char *const path = "layout.pcb";

const char untouched = '\x7f'; // no test file holds this byte

// The next line read with n bytes, or "<none>". The stored bytes are those
// before the NUL that the read put last (a NUL of the file is stored too).
std::string read_line(stream *s, int n = 1024)
{
    // The buffer has one byte more than stream_gets is told of, so an untouched byte remains even
    // when all n are used.
    std::vector<char> buffer(static_cast<size_t>(n) + 1, untouched);
    char *line = stream_gets(buffer.data(), n, s);
    if (line == nullptr)
        return "<none>";
    EXPECT_EQ(line, buffer.data());
    size_t end = 0;
    // Searching for the fill byte instead of a NUL keeps NULs from the file. For "a\0b\n" end
    // becomes 5, and dropping the final NUL returns all 4 bytes.
    while (end < buffer.size() && buffer[end] != untouched)
        end++;
    EXPECT_GT(end, 0u);
    EXPECT_EQ(buffer[end - 1], '\0');
    return std::string(buffer.data(), end - 1);
}

// The contents are std::string and not C strings, so that a row can hold a NUL.
struct line_case {
    const char *shows;
    std::string bytes;
    const char *mode;
    std::vector<std::string> lines; // then a read that yields none
};

void PrintTo(const line_case &c, std::ostream *os)
{
    *os << c.shows;
}

class line_reading : public ::testing::TestWithParam<line_case> {
protected:
    void SetUp() override { memory_streams_reset(); }
};

TEST_P(line_reading, delivers_the_lines_then_none_with_the_end_indicator)
{
    const line_case &c = GetParam();
    memory_file_put(path, c.bytes);
    stream *s = stream_open(path, c.mode);
    ASSERT_NE(s, nullptr);
    for (const std::string &expected : c.lines)
        EXPECT_EQ(read_line(s), expected);
    // The end indicator is checked only after a read that yields nothing, because an end mark
    // inside the buffer can end one line and still be followed by another, as in the "AB", "CD"
    // row.
    EXPECT_EQ(read_line(s), "<none>");
    EXPECT_EQ(stream_eof(s), 1);
    EXPECT_EQ(stream_error(s), 0);
    EXPECT_EQ(read_line(s), "<none>") << "the end stays the end";
}

// Lines are read with n = 1024, so one read stores at most 1023 bytes: 1500 = 1023 + 477. In the
// refill row, 1022 letters and two CRs fill the first 1024-byte block, and the LF opens the next.
// In the row with 1500 'c', "A" and the mark take 2 bytes of the block, which leaves 1022. The
// literals are split after \x1a where a hex digit follows, since the escape would swallow it.
const line_case line_cases[] = {
    {"a CR is dropped wherever it stands", "A\rB\r\n", "r", {"AB\n"}},
    {"LF alone reads like CR LF", "one\ntwo\n", "r", {"one\n", "two\n"}},
    {"CR LF reads like LF alone", "one\r\ntwo\r\n", "r", {"one\n", "two\n"}},
    {"a last line without line end comes without LF", "x\nlast", "r", {"x\n", "last"}},
    {"CR LF 0x1A: the end mark ends the text", "a\r\n\x1a", "r", {"a\n"}},
    {"bytes after an end mark in the buffer are still delivered", std::string("AB\x1a" "CD\r\n"),
     "r", {"AB", "CD\n"}},
    {"an empty file yields no line", "", "r", {}},
    {"a NUL of the file is stored like any byte", std::string("a\0b\n", 4), "r",
     {std::string("a\0b\n", 4)}},
    {"a 1500-byte line takes two reads of 1023 and 477 bytes", std::string(1500, 'x') + "\r\n",
     "r", {std::string(1023, 'x'), std::string(477, 'x') + "\n"}},
    {"CR bytes are dropped across a refill of the buffer",
     std::string(1022, 'a') + "\r\r\nz\n", "r", {std::string(1022, 'a') + "\n", "z\n"}},
    {"after an end mark only the rest of the buffer is delivered",
     "A\x1a" + std::string(1500, 'c') + "\n", "r", {"A", std::string(1022, 'c')}},
    {"binary: CR kept and 0x1A an ordinary byte", "A\rB\r\n\x1aZ", "rb", {"A\rB\r\n", "\x1aZ"}},
    {"\"r+\" reads with the same rules", "A\rB\r\nC\x1a", "r+", {"AB\n", "C"}},
};

INSTANTIATE_TEST_SUITE_P(cases, line_reading, ::testing::ValuesIn(line_cases));

class reading : public ::testing::Test {
protected:
    void SetUp() override { memory_streams_reset(); }
};

TEST_F(reading, small_buffers_stop_a_line_at_n_minus_one_bytes)
{
    memory_file_put(path, "abcdef\n");
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_line(s, 4), "abc");
    EXPECT_EQ(read_line(s, 4), "def");
    EXPECT_EQ(read_line(s, 4), "\n");
    // With no room for a byte the read never looks for the end, so it gives an empty line here
    // even though the text is used up.
    EXPECT_EQ(read_line(s, 1), "") << "n = 1 stores only the NUL";
    EXPECT_EQ(read_line(s, 4), "<none>");
}

TEST_F(reading, getc_delivers_bytes_then_minus_one)
{
    memory_file_put(path, "\xff\r\n\x1a");
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    // The byte must come back as 255; sign-extended it would be -1 and look like the end.
    EXPECT_EQ(read_one_byte(s), 0xff);
    EXPECT_EQ(read_one_byte(s), '\n');
    EXPECT_EQ(read_one_byte(s), -1);
    EXPECT_EQ(stream_eof(s), 1);
}

TEST_F(reading, a_failed_read_sets_both_indicators)
{
    std::string bytes;
    // Ten lines of 8 bytes, ninety of 9 and then lines of 10 put byte 1024 after 113 whole lines,
    // which is why the count below must lie between 100 and 150.
    for (int i = 0; i < 300; i++)
        bytes += "line " + std::to_string(i) + "\r\n";
    memory_file_put(path, bytes);
    memory_file_fail_read_after(path, 1024); // the second block cannot be read
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    int lines = 0;
    while (read_line(s) != "<none>")
        lines++;
    EXPECT_GT(lines, 100);
    EXPECT_LT(lines, 150);
    EXPECT_EQ(stream_eof(s), 1) << "a failed read ends the text like the end of the file";
    EXPECT_EQ(stream_error(s), 1) << "but is told apart by the error indicator";
    stream_rewind(s);
    EXPECT_EQ(stream_eof(s), 0);
    EXPECT_EQ(stream_error(s), 0);
    EXPECT_EQ(read_line(s), "line 0\n");
}

TEST_F(reading, a_stream_not_open_for_reading_sets_the_error_indicator)
{
    stream *s = stream_open(path, "w");
    ASSERT_NE(s, nullptr);
    // A stream in the wrong mode reports an error and no end, so a caller can tell it from an
    // empty file.
    EXPECT_EQ(read_one_byte(s), -1);
    EXPECT_EQ(stream_error(s), 1);
    EXPECT_EQ(stream_eof(s), 0);
}

// The bytes of each row must start with "L1" and a line end, because the test compares the first
// line with "L1\n".
struct rewind_case {
    const char *shows;
    std::string bytes;
};

void PrintTo(const rewind_case &c, std::ostream *os)
{
    *os << c.shows;
}

class rewinding : public ::testing::TestWithParam<rewind_case> {
protected:
    void SetUp() override { memory_streams_reset(); }
};

TEST_P(rewinding, the_first_line_comes_again_after_the_end)
{
    memory_file_put(path, GetParam().bytes);
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    std::string first = read_line(s);
    // In the first row this stops at the end mark with "trailing" still unread in the buffer, so
    // the rewind starts from the middle of a block.
    while (read_line(s) != "<none>") {
    }
    ASSERT_EQ(stream_eof(s), 1);
    stream_rewind(s);
    EXPECT_EQ(stream_eof(s), 0);
    EXPECT_EQ(read_line(s), first);
    EXPECT_EQ(first, "L1\n");
}

// The second row has 4 + 3000 + 2 = 3006 bytes and spans three 1024-byte blocks. In the third the
// mark stands at offset 2006, in the second block.
const rewind_case rewind_cases[] = {
    {"end mark met while the buffer holds the first bytes", "L1\r\nL2\r\n\x1atrailing\r\n"},
    {"end of a file that fills several buffers", "L1\r\n" + std::string(3000, 'y') + "\r\n"},
    {"end mark met in a later buffer", "L1\r\n" + std::string(2000, 'y') + "\r\n\x1a" "z"},
};

INSTANTIATE_TEST_SUITE_P(cases, rewinding, ::testing::ValuesIn(rewind_cases));

TEST_F(reading, rewind_inside_the_buffer_reads_nothing_again)
{
    memory_file_put(path, "[DrawItems]\r\nFLSH:X=1,Y=2,a\r\n");
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_line(s), "[DrawItems]\n");
    // All 29 bytes came in with the first line, so both lines below can be served from memory. An
    // attempt to read the file would show in the error indicator checked last.
    memory_file_fail_read_after(path, 0); // any further read of the file fails
    stream_rewind(s);
    EXPECT_EQ(read_line(s), "[DrawItems]\n");
    EXPECT_EQ(read_line(s), "FLSH:X=1,Y=2,a\n");
    EXPECT_EQ(stream_error(s), 0);
}

TEST_F(reading, the_standard_input_reads_handle_zero_with_the_text_rules)
{
    memory_file_put(memory_stdin, "typed\r\n\x1a");
    stream *s = stream_standard(stream_input);
    EXPECT_EQ(read_line(s), "typed\n");
    EXPECT_EQ(read_line(s), "<none>");
}

TEST_F(reading, a_character_device_is_read_one_byte_at_a_time)
{
    memory_file_put("CON", "ab\x1a" "cd\n");
    memory_file_make_char_device("CON");
    stream *s = stream_open("CON", "r");
    ASSERT_NE(s, nullptr);
    // Unbuffered, nothing lies beyond the end mark in the one-byte buffer.
    EXPECT_EQ(read_line(s), "ab");
    EXPECT_EQ(read_line(s), "<none>");
    // Only 'a', 'b' and the mark were taken from the device. A buffered stream would have read
    // "cd" ahead and delivered it as the next line.
    EXPECT_EQ(stream_tell(s), 3);
}

} // namespace
