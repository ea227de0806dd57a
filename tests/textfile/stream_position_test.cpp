// Positioning and tell, over the in-memory file layer.
#include <gtest/gtest.h>

#include <string>

#include "memory_files.h"
#include "one_byte.h"
#include "stream.h"

namespace {

const char *const path = "data.bin";

// 3000 bytes, none of them CR, LF or 0x1A, each telling its offset mod 26.
std::string alphabet_bytes()
{
    std::string bytes;
    for (int i = 0; i < 3000; i++)
        bytes += static_cast<char>('a' + i % 26);
    return bytes;
}

// Has to follow the same rule as alphabet_bytes, for offsets 0 to 2999. Offset 510, for example,
// is 16 past a multiple of 26 and gives q.
int byte_at(int64_t offset)
{
    return 'a' + static_cast<int>(offset % 26);
}

// Used by both suites of moves. The target is the offset from the first byte that tell must give
// afterwards, whatever place the move counts from: 0 is the first byte, 2 the end.
struct move_case {
    const char *shows;
    int64_t offset;
    int whence;
    int64_t target;
};

void PrintTo(const move_case &c, std::ostream *os)
{
    *os << c.shows;
}

class moves_in_read_ahead : public ::testing::TestWithParam<move_case> {
protected:
    void SetUp() override { memory_streams_reset(); }
};

// The stream has read 10 bytes of its first block; every further read of the
// file would fail, so these moves must stay inside the buffer.
TEST_P(moves_in_read_ahead, move_only_the_position_in_the_buffer)
{
    const move_case &c = GetParam();
    memory_file_put(path, alphabet_bytes());
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(read_one_byte(s), byte_at(i));
    // Set after the ten reads, because the first of them had to fill the buffer from the file.
    memory_file_fail_read_after(path, 0);
    EXPECT_EQ(stream_seek(s, c.offset, c.whence), 0);
    EXPECT_EQ(stream_tell(s), c.target);
    EXPECT_EQ(read_one_byte(s), byte_at(c.target));
    // A move that had gone back to the file would have met the failing read and left the error
    // indicator set.
    EXPECT_EQ(stream_error(s), 0);
}

const move_case in_buffer_cases[] = {
    {"back to the first byte", 0, 0, 0},
    {"back over delivered bytes", 3, 0, 3},
    {"forward among bytes not yet delivered", 510, 0, 510},
    {"the last byte of the block", 1023, 0, 1023},
};

INSTANTIATE_TEST_SUITE_P(cases, moves_in_read_ahead, ::testing::ValuesIn(in_buffer_cases));

TEST(moves, from_any_place_but_the_first_byte_and_the_end_fail_and_move_nothing)
{
    memory_streams_reset();
    memory_file_put(path, alphabet_bytes());
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(read_one_byte(s), byte_at(i));
    // 1 would be a move from the current position in the C library's fseek; here it is refused
    // like an unknown value.
    for (int whence : {1, 3, -1}) {
        EXPECT_EQ(stream_seek(s, 5, whence), -1) << whence;
        EXPECT_EQ(stream_tell(s), 10);
    }
    EXPECT_EQ(read_one_byte(s), byte_at(10));
}

class moves_of_the_handle : public ::testing::TestWithParam<move_case> {
protected:
    void SetUp() override { memory_streams_reset(); }
};

TEST_P(moves_of_the_handle, reach_the_target_byte)
{
    const move_case &c = GetParam();
    // The two marks make the file 3002 bytes long, but its logical end is 3000, and moves from the
    // end of a text stream count from there.
    memory_file_put(path, alphabet_bytes() + "\x1a\x1a");
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 10; i++)
        read_one_byte(s);
    EXPECT_EQ(stream_seek(s, c.offset, c.whence), 0);
    EXPECT_EQ(stream_tell(s), c.target);
    // Targets of 3000 and 5000 are valid positions with nothing to read: at 3000 the end mark
    // stops the read, and 5000 lies past the last byte.
    EXPECT_EQ(read_one_byte(s), c.target < 3000 ? byte_at(c.target) : -1);
}

const move_case handle_cases[] = {
    {"beyond the buffer from the first byte", 2500, 0, 2500},
    {"just beyond the buffer", 2000, 0, 2000},
    {"from the logical end, before the end marks", -1, 2, 2999},
    {"to the logical end", 0, 2, 3000},
    {"beyond the end is allowed", 5000, 0, 5000},
};

INSTANTIATE_TEST_SUITE_P(cases, moves_of_the_handle, ::testing::ValuesIn(handle_cases));

class positioning : public ::testing::Test {
protected:
    void SetUp() override { memory_streams_reset(); }
};

// The same five bytes have two ends: a text stream stops before the first mark, at 3, while a
// binary one counts both marks and stands at 5.
TEST_F(positioning, binary_end_is_the_physical_end)
{
    memory_file_put(path, "abc\x1a\x1a");
    stream *text = stream_open(path, "r");
    stream *binary = stream_open(path, "rb");
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(stream_seek(text, 0, 2), 0);
    EXPECT_EQ(stream_tell(text), 3);
    EXPECT_EQ(stream_seek(binary, 0, 2), 0);
    EXPECT_EQ(stream_tell(binary), 5);
}

TEST_F(positioning, tell_counts_the_bytes_of_the_file)
{
    memory_file_put(path, "a\r\nb\r\n");
    stream *s = stream_open(path, "r+");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(read_one_byte(s), 'a');
    EXPECT_EQ(read_one_byte(s), '\n');
    EXPECT_EQ(stream_tell(s), 3) << "the dropped CR counts";
    // The end is at 6, and "c" with its LF counts as three bytes, which gives the 9 expected
    // below.
    stream_seek(s, 0, 2);
    stream_print(s, "c\n");
    EXPECT_EQ(stream_tell(s), 9) << "pending bytes count, LF as CR LF";
    EXPECT_EQ(memory_file_get(path), "a\r\nb\r\n") << "still pending";
}

TEST_F(positioning, end_positioning_counts_pending_bytes)
{
    stream *s = stream_open(path, "w+");
    ASSERT_NE(s, nullptr);
    stream_print(s, "hello");
    // The five bytes may not have reached the file yet, but the end must lie after them. Otherwise
    // the "!" would land on top of the text.
    EXPECT_EQ(stream_seek(s, 0, 2), 0);
    EXPECT_EQ(stream_tell(s), 5);
    stream_print(s, "!");
    stream_close(s);
    EXPECT_EQ(memory_file_get(path), "hello!");
}

TEST_F(positioning, a_move_of_the_handle_clears_the_end_indicator)
{
    memory_file_put(path, alphabet_bytes());
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    // Reads all 3000 bytes and then once more, as it is the read past the last byte that sets the
    // end indicator.
    while (read_one_byte(s) != -1) {
    }
    ASSERT_EQ(stream_eof(s), 1);
    EXPECT_EQ(stream_seek(s, 100, 0), 0);
    EXPECT_EQ(stream_eof(s), 0);
    EXPECT_EQ(read_one_byte(s), byte_at(100));
}

TEST_F(positioning, a_target_before_the_first_byte_is_refused)
{
    memory_file_put(path, "abc");
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_seek(s, -1, 0), -1);
    // The end is at 3, so this asks for offset -7; the sum is what must not be negative, not the
    // offset passed in.
    EXPECT_EQ(stream_seek(s, -10, 2), -1);
}

TEST_F(positioning, writing_beyond_the_end_fills_the_gap_with_zero_bytes)
{
    stream *s = stream_open(path, "wb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_seek(s, 4, 0), 0);
    write_one_byte('x', s);
    stream_close(s);
    // The zero bytes are built by count, since a literal converted to a string would end at its
    // first NUL.
    EXPECT_EQ(memory_file_get(path), std::string(4, '\0') + "x");
}

TEST_F(positioning, a_refused_move_is_reported)
{
    memory_file_put(path, "abc");
    memory_file_fail_seek(path);
    stream *s = stream_open(path, "r");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(stream_seek(s, 1, 0), -1);
    // With the handle unable to move, tell fails too, so -1 has to be ruled out before the result
    // is used as an offset.
    EXPECT_EQ(stream_tell(s), -1);
}

} // namespace
