// stream_take_line_in_place gives the usual line where it stands in the
// buffer, and must leave the stream exactly where stream_gets would, with
// its text being what stream_gets stores less the final LF; any other line it
// leaves to stream_gets, taking nothing. Here the two run side by side on
// bytes full of CR, LF, end marks, NULs and other control bytes, at buffer
// sizes that cut lines into pieces, and refuse streams that read by other
// rules.
#include <gtest/gtest.h>

#include <cstring>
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

std::string random_text(std::mt19937 &random, size_t length) {
    static const char rare[] = "\r\n\x1a\t\x01\x0b\x0c\x0e\x1b";
    std::string s(length, 'a');
    for (char &c : s) {
        unsigned pick = random() % 100;
        c = pick < 90 ? static_cast<char>(' ' + random() % 95) : rare[random() % (sizeof rare - 1)];
        if (pick == 99)
            c = random() % 4 == 0 ? '\0' : '\n';
    }
    return s;
}

TEST(in_place, equals_stream_gets) {
    std::mt19937 random(5);
    int in_place = 0;
    for (int round = 0; round < 400; round++) {
        set_up(random_text(random, 1 + random() % 6000));
        stream *fast = stream_open("in", "r");
        stream *slow = stream_open("in", "r");
        char fast_line[1024];
        char slow_line[1024];
        for (;;) {
            int n = random() % 4 == 0 ? 2 + static_cast<int>(random() % 80) : 1024;
            int64_t before = stream_tell(fast);
            padded_text line;
            if (stream_take_line_in_place(fast, n, &line) == 0) {
                in_place++;
                ASSERT_NE(stream_gets(slow_line, n, slow), nullptr);
                ASSERT_EQ(std::string(line.text, line.length) + "\n", std::string(slow_line));
                ASSERT_TRUE(line.text[line.length] == '\r' || line.text[line.length] == '\n');
                ASSERT_EQ(stream_tell(fast), stream_tell(slow));
                ASSERT_EQ(stream_eof(fast), stream_eof(slow));
                continue;
            }
            ASSERT_EQ(stream_tell(fast), before) << "nothing taken";
            char *a = stream_gets(fast_line, n, fast);
            char *b = stream_gets(slow_line, n, slow);
            ASSERT_EQ(a == nullptr, b == nullptr);
            if (b == nullptr)
                break;
            ASSERT_EQ(std::memcmp(fast_line, slow_line, std::strlen(slow_line) + 1), 0);
            ASSERT_EQ(stream_tell(fast), stream_tell(slow));
        }
        EXPECT_EQ(stream_eof(fast), stream_eof(slow));
    }
    EXPECT_GT(in_place, 2000);
}

// Each row: a stream that has no line to give where it stands.
TEST(in_place, refuses_what_it_cannot_give) {
    set_up("FLSH:X=1,Y=2,a\r\nLAND:X=1,Y=2,b\r\n");
    padded_text line;
    stream *text = stream_open("in", "r");
    EXPECT_EQ(stream_take_line_in_place(text, 1024, &line), -1) << "nothing read ahead yet";
    stream_getc(text);
    EXPECT_EQ(stream_take_line_in_place(text, 14, &line), -1) << "more than stream_gets would store";
    EXPECT_EQ(stream_tell(text), 1);
    EXPECT_EQ(stream_take_line_in_place(text, 15, &line), 0) << "the text and its LF fill the 14 bytes";
    stream *binary = stream_open("in", "rb");
    stream_getc(binary);
    EXPECT_EQ(stream_take_line_in_place(binary, 1024, &line), -1) << "binary: CR kept, no end mark";
    EXPECT_EQ(stream_take_line_in_place(nullptr, 1024, &line), -1);
    memory_file_make_char_device("device");
    stream *device = stream_open("device", "r");
    ASSERT_NE(device, nullptr);
    stream_getc(device);
    EXPECT_EQ(stream_take_line_in_place(device, 1024, &line), -1) << "unbuffered";
    set_up("A\rB\r\nC\x1a\r\nD");
    stream *rules = stream_open("in", "r");
    stream_getc(rules);
    EXPECT_EQ(stream_take_line_in_place(rules, 1024, &line), -1) << "a lone CR";
    char rest[16];
    stream_gets(rest, sizeof rest, rules);
    EXPECT_EQ(stream_take_line_in_place(rules, 1024, &line), -1) << "an end mark";
    set_up("A\r\nBCD");
    stream *unended = stream_open("in", "r");
    stream_getc(unended);
    EXPECT_EQ(stream_take_line_in_place(unended, 1024, &line), 0) << "an empty line";
    EXPECT_EQ(line.length, 0u);
    EXPECT_EQ(stream_take_line_in_place(unended, 1024, &line), -1) << "no line end read ahead";
}

} // namespace
