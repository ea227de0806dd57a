// Writing through the DOS text rules, over the in-memory file layer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "memory_files.h"
#include "one_byte.h"
#include "stream.h"

namespace {

const char *const path = "parts.lib";

class writing : public ::testing::Test {
protected:
    // The tests share one file name, and some leave streams open or a write limit set, so each has
    // to start from a reset memory layer.
    void SetUp() override { memory_streams_reset(); }
};

// One row of the table: the bytes in written go through a stream opened with mode, and on_disk is
// the whole file expected after the close. Both are std::string, so their lengths are passed on
// rather than found by a search for a NUL.
struct write_case {
    const char *shows;
    const char *mode;
    std::string written;
    std::string on_disk;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// write_case. A failing case is then named by its sentence and not by a dump of the bytes of the
// struct.
void PrintTo(const write_case &c, std::ostream *os)
{
    *os << c.shows;
}

// TEST_P needs a fixture derived from TestWithParam, so the table cannot use the writing fixture
// and repeats its reset.
class written_bytes : public ::testing::TestWithParam<write_case> {
protected:
    void SetUp() override { memory_streams_reset(); }
};

TEST_P(written_bytes, land_on_disk_exactly_and_without_end_mark)
{
    const write_case &c = GetParam();
    stream *s = stream_open(path, c.mode);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_write(s, c.written.data(), c.written.size()), 0);
    // The close comes before the file is read back, as short outputs stay in the buffer until
    // then. It is also the moment at which an end mark would be added, if there were one.
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(memory_file_get(path), c.on_disk);
}

const write_case write_cases[] = {
    {"the ENDGR line is 8 bytes: LF goes out as CR LF", "w", "ENDGR:\n",
     "\x45\x4e\x44\x47\x52\x3a\x0d\x0a"},
    {"a CR is written unchanged, only LF gains a CR", "w", "a\rb\n\n", "a\rb\r\n\r\n"},
    {"binary: LF goes out alone", "wb", "x\ny\n", "x\ny\n"},
    {"a 0x1A handed over is data; close adds none", "w", "\x1a" "z", "\x1a" "z"},
    {"a part of many lines crosses buffer boundaries intact", "w",
     [] {
         // The 400 lines are 5490 bytes as handed over and 5890 with the CRs, so the output fills
         // the 1024-byte buffer five times and leaves a rest for the close.
         std::string t;
         for (int i = 0; i < 400; i++)
             t += "LINE:XS=" + std::to_string(i) + ",c\n";
         return t;
     }(),
     [] {
         std::string t;
         for (int i = 0; i < 400; i++)
             t += "LINE:XS=" + std::to_string(i) + ",c\r\n";
         return t;
     }()},
    {"nothing written leaves an empty file", "w", "", ""},
};

INSTANTIATE_TEST_SUITE_P(cases, written_bytes, ::testing::ValuesIn(write_cases));

TEST_F(writing, print_substitutes_strings_and_percent_signs_only)
{
    stream *s = stream_open(path, "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_print(s, "GROUP:%s\n", "R1"), 0);
    // Only %s and %% are acted on: the empty string adds nothing, %d goes out as it stands, and
    // the 7 is never used.
    EXPECT_EQ(stream_print(s, "100%% %s%s|%d\n", "a", "", 7), 0);
    // A percent sign that ends the format has no letter after it and is written as itself.
    EXPECT_EQ(stream_print(s, "%"), 0);
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), "GROUP:R1\r\n100% a|%d\r\n%");
}

TEST_F(writing, a_message_reaches_the_error_stream_as_shift_jis_with_cr_lf)
{
    // The text is passed as the format itself, which works because none of its bytes is a percent
    // sign. It is eleven pairs of bytes, a full stop and a LF: 22 + 1 + 2 = 25 bytes once the LF
    // has its CR.
    const char *format_error =
        "\x83\x74\x83\x48\x81\x5b\x83\x7d\x83\x62\x83\x67\x82\xaa\x88\xd9\x8f\xed\x82\xc5\x82\xb7.\n";
    EXPECT_EQ(stream_print(stream_standard(stream_errors), format_error), 0);
    EXPECT_EQ(memory_file_get(memory_stderr), "") << "a file as error stream is buffered";
    stream_finish();
    std::string out = memory_file_get(memory_stderr);
    ASSERT_EQ(out.size(), 25u);
    EXPECT_EQ(out.substr(0, 22), std::string(format_error, 22));
    EXPECT_EQ(out.substr(22), ".\r\n");
}

TEST_F(writing, a_buffered_stream_writes_in_blocks_of_1024_bytes)
{
    stream *s = stream_open(path, "w");
    ASSERT_NE(s, nullptr);
    std::string block(1024, 'b');
    stream_write(s, block.data(), block.size());
    // A buffer that is exactly full is not written yet. The next byte, finding no room, sends the
    // block out and then waits in the buffer itself until the flush.
    EXPECT_EQ(memory_file_get(path), "");
    write_one_byte('c', s);
    EXPECT_EQ(memory_file_get(path), block);
    EXPECT_EQ(stream_flush(s), 0);
    EXPECT_EQ(memory_file_get(path), block + "c");
}

TEST_F(writing, a_terminal_gets_each_byte_at_once)
{
    memory_file_make_terminal("CON");
    stream *s = stream_open("CON", "w");
    ASSERT_NE(s, nullptr);
    // No flush is called here: a single byte put on a terminal is written before the call returns,
    // and a LF brings its CR with it.
    write_one_byte('A', s);
    EXPECT_EQ(memory_file_get("CON"), "A");
    write_one_byte('\n', s);
    EXPECT_EQ(memory_file_get("CON"), "A\r\n");
}

// The writes a device gets, as the memory layer's journal lists them.
std::vector<std::string> device_writes(const char *path)
{
    std::vector<std::string> writes;
    // A journal step reads like "write CON 10". A search with rfind from position 0 can match only
    // at the start of the step, and the space after the name keeps a longer name with the same
    // beginning out. What follows the last space is the byte count, kept as text.
    for (const std::string &step : memory_file_journal())
        if (step.rfind(std::string("write ") + path + " ", 0) == 0)
            writes.push_back(step.substr(step.rfind(' ') + 1));
    return writes;
}

// One call a line, not one a byte: a formatted output is written when it
// ends, each of its lines when its LF is put, a formed line when it is
// formed, and a line longer than a block in pieces of one.
TEST_F(writing, a_terminal_gets_each_line_in_one_write)
{
    memory_file_make_terminal("CON");
    stream *s = stream_open("CON", "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_print(s, "GROUP:%s\nFLSH:%s\n", "U1", "X=1"), 0);
    // Each line is 8 characters and CR LF, so one formatted output gives two writes of 10.
    EXPECT_EQ(device_writes("CON"), (std::vector<std::string>{"10", "10"}));
    EXPECT_EQ(stream_print(s, "no line end"), 0);
    EXPECT_EQ(device_writes("CON").back(), "11") << "written when the output ends";
    char *room = stream_line_room(s, 100);
    ASSERT_NE(room, nullptr);
    // The line is copied without a LF or a NUL. Its length is passed instead, and
    // stream_write_formed_line adds CR LF, which makes 8 bytes of the 6.
    std::memcpy(room, "ENDGR:", 6);
    stream_write_formed_line(s, 6);
    EXPECT_EQ(device_writes("CON").back(), "8");
    std::string long_line(3000, 'w');
    EXPECT_EQ(stream_write(s, long_line.data(), long_line.size()), 0);
    std::vector<std::string> writes = device_writes("CON");
    // 3000 bytes go as 1024 + 1024 + 952; the last piece is written at the end of the output
    // though it has no LF.
    EXPECT_EQ(std::vector<std::string>(writes.end() - 3, writes.end()),
              (std::vector<std::string>{"1024", "1024", "952"}));
    EXPECT_EQ(memory_file_get("CON"), "GROUP:U1\r\nFLSH:X=1\r\nno line endENDGR:\r\n" + long_line);
}

// A device that is no terminal (the null device, a printer port) has no
// person waiting on a line: it is written in full blocks, as a file is, in
// every way a line reaches it, and what is left goes at the flush.
TEST_F(writing, a_device_that_is_no_terminal_is_written_in_full_blocks)
{
    for (const char *device : {"NUL", "PRN"}) {
        SCOPED_TRACE(device);
        memory_streams_reset();
        memory_file_make_char_device(device);
        stream *s = stream_open(device, "w");
        ASSERT_NE(s, nullptr);
        std::string expected;
        for (int i = 0; i < 100; i++) {
            EXPECT_EQ(stream_print(s, "FLSH:X=%s,Y=1.000,a\n", std::to_string(i).c_str()), 0);
            // The room is asked for again in each round, because a print has used the stream since
            // the last formed line.
            char *room = stream_line_room(s, 100);
            ASSERT_NE(room, nullptr);
            std::memcpy(room, "ENDGR:", 6);
            stream_write_formed_line(s, 6);
            EXPECT_EQ(stream_print(s, "\n"), 0);
            expected += "FLSH:X=" + std::to_string(i) + ",Y=1.000,a\r\nENDGR:\r\n\r\n";
        }
        // The flush has to come before the count, as the last part block is still in the buffer.
        EXPECT_EQ(stream_flush(s), 0);
        std::vector<std::string> writes = device_writes(device);
        // A round is 29 bytes and the digits of i, so 100 rounds make 2900 + 190 = 3090 bytes:
        // three blocks of 1024 and a rest of 18, four writes. The + 1 holds only while there is a
        // rest; a text of exactly whole blocks would have one write fewer.
        ASSERT_EQ(writes.size(), expected.size() / 1024 + 1);
        for (size_t i = 0; i + 1 < writes.size(); i++)
            EXPECT_EQ(writes[i], "1024");
        EXPECT_EQ(memory_file_get(device), expected);
        stream_close(s);
    }
}

TEST_F(writing, an_error_stream_on_the_console_is_unbuffered)
{
    memory_file_make_terminal(memory_stderr);
    stream_setup(&memory_file_ops); // the buffer size is chosen when the stream is set up
    // The LF comes from the argument and not from the format, and it gains its CR all the same.
    stream_print(stream_standard(stream_errors), "USAGE:%s", "\n");
    EXPECT_EQ(memory_file_get(memory_stderr), "USAGE:\r\n");
}

TEST_F(writing, a_short_write_sets_the_error_indicator_and_drops_that_buffer)
{
    memory_file_short_write_after(path, 1000);
    stream *s = stream_open(path, "w");
    ASSERT_NE(s, nullptr);
    // 1500 bytes are more than one buffer, so the block of 1024 is written, and refused after
    // 1000, during stream_write itself. A shorter output would fail only at a flush or at the
    // close.
    std::string many(1500, 'x');
    EXPECT_EQ(stream_write(s, many.data(), many.size()), -1);
    EXPECT_EQ(stream_error(s), 1);
    EXPECT_EQ(memory_file_get(path), std::string(1000, 'x'));
    // The disk has room again: the next output goes on with an empty buffer,
    // so neither the 24 refused bytes nor the rest of the failed output come back.
    memory_file_short_write_after(path, 1 << 20);
    EXPECT_EQ(stream_write(s, "tail", 4), 0);
    // The close succeeds although an earlier write failed, so a caller has to heed the result of
    // each write and cannot rely on the close to tell of it.
    EXPECT_EQ(stream_close(s), 0);
    EXPECT_EQ(memory_file_get(path), std::string(1000, 'x') + "tail");
}

TEST_F(writing, a_failed_byte_drops_the_rest_of_one_formatted_output_only)
{
    memory_file_make_terminal("CON");
    memory_file_short_write_after("CON", 3);
    stream *s = stream_open("CON", "w");
    ASSERT_NE(s, nullptr);
    // The terminal takes "abc" and refuses the rest, so "def", the bar, the second argument and
    // the line end are all dropped.
    EXPECT_EQ(stream_print(s, "%s|%s\n", "abcdef", "g"), -1);
    EXPECT_EQ(stream_error(s), 1);
    memory_file_short_write_after("CON", 100);
    EXPECT_EQ(stream_print(s, "XY\n"), 0);
    EXPECT_EQ(memory_file_get("CON"), "abcXY\r\n");
}

TEST_F(writing, a_short_write_at_close_is_reported)
{
    memory_file_short_write_after(path, 2);
    stream *s = stream_open(path, "w");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_print(s, "ENDGR:\n"), 0) << "still in the buffer";
    // The close is the first to write the 8 buffered bytes. The disk takes two of them, so the
    // loss shows only in this result.
    EXPECT_EQ(stream_close(s), -1);
    EXPECT_EQ(memory_file_get(path), "EN");
}

TEST_F(writing, a_failed_close_is_reported)
{
    memory_file_fail_close(path);
    stream *s = stream_open(path, "w");
    ASSERT_NE(s, nullptr);
    stream_print(s, "x\n");
    EXPECT_EQ(stream_close(s), -1);
    EXPECT_EQ(memory_file_get(path), "x\r\n") << "the bytes went out before the close";
}

TEST_F(writing, a_stream_not_open_for_writing_sets_the_error_indicator)
{
    memory_file_put(path, "abc");
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    // The refusal comes at the put and not at a later flush, and the file stays as it was.
    EXPECT_EQ(write_one_byte('x', s), -1);
    EXPECT_EQ(stream_error(s), 1);
    EXPECT_EQ(stream_print(s, "y"), -1);
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), "abc");
}

TEST_F(writing, putc_yields_the_byte_as_0_to_255)
{
    stream *s = stream_open(path, "wb");
    ASSERT_NE(s, nullptr);
    // Only the low byte of 0x183 is written and returned. It comes back as 131 and not as a
    // negative char, so it cannot be taken for the -1 of a failure.
    EXPECT_EQ(write_one_byte(0x183, s), 0x83);
    EXPECT_EQ(write_one_byte('\n', s), '\n');
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), "\x83\n");
}

TEST_F(writing, a_write_after_reading_lands_where_the_reader_stands)
{
    memory_file_put(path, "abcdef");
    stream *s = stream_open(path, "r+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_one_byte(s), 'a');
    // The write goes to offset 1, just after the byte that was read, whatever the stream may have
    // read ahead, and replaces the b.
    EXPECT_EQ(write_one_byte('X', s), 'X');
    EXPECT_EQ(read_one_byte(s), 'c') << "the pending byte went out before the read";
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), "aXcdef");
}

TEST_F(writing, an_append_handle_writes_at_the_physical_end_at_that_moment)
{
    memory_file_put(path, "abc");
    stream *s = stream_open_library(path, true);
    ASSERT_NE(s, nullptr);
    // The seek succeeds but does not decide where the Z lands: an append goes to the end of the
    // file.
    EXPECT_EQ(stream_seek(s, 0, 0), 0);
    write_one_byte('Z', s);
    stream_flush(s);
    EXPECT_EQ(memory_file_get(path), "abcZ");
    // This stands for another program making the file longer while the stream is open. The next
    // output has to follow the new 10 bytes and not offset 4, where this stream last stopped
    // writing.
    memory_file_put(path, "abcZ-grown");
    stream_print(s, "!\n");
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), "abcZ-grown!\r\n");
}

TEST_F(writing, finish_flushes_the_standard_streams_then_closes_the_rest_in_table_order)
{
    stream *a = stream_open("a.lib", "w");
    stream *b = stream_open("b.lib", "w");
    stream *c = stream_open("c.lib", "w");
    ASSERT_NE(c, nullptr);
    // Closing b leaves a gap in the middle of the table, which d then fills. Table order is thus
    // a, d, c, and differs from the order of opening.
    stream_close(b);
    stream *d = stream_open("d.lib", "w"); // takes the entry b had
    ASSERT_EQ(d, b);
    for (stream *s : {a, c, d})
        stream_print(s, "ENDGR:\n");
    stream_print(stream_standard(stream_output), "out\n");
    stream_print(stream_standard(stream_errors), "err\n");
    // Steps up to here belong to the opens and to the close of b; only what stream_finish adds is
    // compared.
    size_t before = memory_file_journal().size();

    stream_finish();

    std::vector<std::string> journal = memory_file_journal();
    std::vector<std::string> tail(journal.begin() + static_cast<long>(before), journal.end());
    std::vector<std::string> expected = {
        "write <stdout> 5", "write <stderr> 5", "write a.lib 8", "close a.lib",
        "write d.lib 8",    "close d.lib",      "write c.lib 8", "close c.lib",
    };
    EXPECT_EQ(tail, expected);
    for (const char *name : {"a.lib", "c.lib", "d.lib"})
        EXPECT_EQ(memory_file_get(name), "ENDGR:\r\n") << name;
    // The standard streams stay open; the file entries are free again.
    EXPECT_EQ(stream_print(stream_standard(stream_errors), "again"), 0);
    stream *reopened = stream_open("e.lib", "w");
    // The first free entry is taken, which is the one a had. The old pointer is only compared
    // here, as its stream is closed.
    EXPECT_EQ(reopened, a);
}

TEST_F(writing, exit_status_is_the_low_eight_bits_of_the_result)
{
    // EXPECT_EXIT runs the call in a child process, so the test program outlives it. -1 has all
    // bits set, which leaves 255, and 0x1234 leaves 0x34.
    EXPECT_EXIT(stream_exit(-1), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(stream_exit(0), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(stream_exit(0x1234), ::testing::ExitedWithCode(0x34), "");
}

} // namespace
