// stream_peek shows the bytes read ahead where they stand and stream_pass_over
// moves past some of them; together they must leave a stream exactly where
// reading those bytes would, for bytes the text rules leave as they are, and
// refuse a stream that reads by other rules.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "memory_files.h"
#include "stream.h"

namespace {

void set_up(const std::string &bytes) {
    memory_files_reset();
    stream_setup(&memory_file_ops);
    memory_file_put("in", bytes);
}

std::string plain_text(std::mt19937 &random, size_t length) {
    std::string s(length, 'a');
    for (char &c : s)
        c = static_cast<char>(' ' + random() % 95);
    return s;
}

TEST(peeking, passing_over_equals_reading_the_same_bytes) {
    std::mt19937 random(5);
    int peeked = 0;
    for (int round = 0; round < 200; round++) {
        set_up(plain_text(random, 1 + random() % 5000));
        stream *fast = stream_open("in", "r");
        stream *slow = stream_open("in", "r");
        // Refill both by a first read, then alternate passes over and reads.
        while (stream_getc(fast) >= 0 && stream_getc(slow) >= 0) {
            stream_ahead ahead;
            if (stream_peek(fast, &ahead) != 0) // the read took the last byte read ahead
                continue;
            peeked++;
            ASSERT_GE(ahead.readable_end, ahead.text + ahead.count);
            EXPECT_EQ(*ahead.readable_end, '\0'); // the stop past the buffer
            size_t n = random() % (ahead.count + 1);
            std::string expected;
            for (size_t i = 0; i < n; i++)
                expected += static_cast<char>(stream_getc(slow));
            ASSERT_EQ(std::string(ahead.text, n), expected);
            ASSERT_EQ(stream_pass_over(fast, n), 0);
            ASSERT_EQ(stream_tell(fast), stream_tell(slow));
        }
        EXPECT_EQ(stream_getc(fast), stream_getc(slow));
        EXPECT_EQ(stream_eof(fast), stream_eof(slow));
    }
    EXPECT_GT(peeked, 1000);
}

// Each row: a stream that has nothing to show where it stands.
TEST(peeking, refuses_what_it_cannot_show) {
    set_up("FLSH:X=1,Y=2,a\r\n");
    stream_ahead ahead;
    stream *text = stream_open("in", "r");
    EXPECT_EQ(stream_peek(text, &ahead), -1) << "nothing read ahead yet";
    stream_getc(text);
    ASSERT_EQ(stream_peek(text, &ahead), 0);
    EXPECT_EQ(stream_pass_over(text, ahead.count + 1), -1) << "more than read ahead";
    EXPECT_EQ(stream_tell(text), 1);
    stream *binary = stream_open("in", "rb");
    stream_getc(binary);
    EXPECT_EQ(stream_peek(binary, &ahead), -1) << "binary: CR kept, no end mark";
    EXPECT_EQ(stream_peek(nullptr, &ahead), -1);
    memory_file_make_char_device("device");
    stream *device = stream_open("device", "r");
    ASSERT_NE(device, nullptr);
    stream_getc(device);
    EXPECT_EQ(stream_peek(device, &ahead), -1) << "unbuffered";
}

} // namespace
