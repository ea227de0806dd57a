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
#include "one_byte.h"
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

// How the file hands its bytes over: all that is asked for, in pieces as a
// pipe does, or up to a byte from which every read fails.
enum class file_kind { regular, pipe, failing };

void set_up_kind(std::mt19937 &random, file_kind kind, const std::string &bytes) {
    set_up(bytes);
    if (kind == file_kind::pipe)
        memory_file_make_pipe("in", 1 + random() % 1500);
    if (kind == file_kind::failing)
        memory_file_fail_read_after("in", random() % (bytes.size() + 1));
}

// One line of n: taken where it stands from fast, or by stream_gets when it
// cannot be, against stream_gets on slow; *ended when slow has no more.
void take_line_alike(stream *fast, stream *slow, int n, int *in_place, bool *ended) {
    char fast_line[1024];
    char slow_line[1024];
    int64_t before = stream_tell(fast);
    padded_text line;
    *ended = false;
    if (stream_take_line_in_place(fast, n, &line) == 0) {
        ++*in_place;
        ASSERT_NE(stream_gets(slow_line, n, slow), nullptr);
        ASSERT_EQ(std::string(line.text, line.length) + "\n", std::string(slow_line));
        ASSERT_TRUE(line.text[line.length] == '\r' || line.text[line.length] == '\n');
        ASSERT_EQ(stream_tell(fast), stream_tell(slow));
        return;
    }
    ASSERT_EQ(stream_tell(fast), before) << "nothing taken";
    char *a = stream_gets(fast_line, n, fast);
    char *b = stream_gets(slow_line, n, slow);
    ASSERT_EQ(a == nullptr, b == nullptr);
    *ended = b == nullptr;
    if (b != nullptr) {
        ASSERT_EQ(std::memcmp(fast_line, slow_line, std::strlen(slow_line) + 1), 0);
    }
    ASSERT_EQ(stream_tell(fast), stream_tell(slow));
}

int random_line_size(std::mt19937 &random) {
    return random() % 4 == 0 ? 2 + static_cast<int>(random() % 80) : 1024;
}

// A line that goes on past the bytes read ahead has the next block joined
// to them, so lines across block boundaries, and CR LF ends cut by one, are
// looked at closely here.
TEST(in_place, equals_stream_gets) {
    std::mt19937 random(5);
    int in_place = 0;
    for (file_kind kind : {file_kind::regular, file_kind::pipe, file_kind::failing}) {
        for (int round = 0; round < 400; round++) {
            set_up_kind(random, kind, random_text(random, 1 + random() % 6000));
            stream *fast = stream_open("in", "r");
            stream *slow = stream_open("in", "r");
            bool ended = false;
            while (!ended) {
                take_line_alike(fast, slow, random_line_size(random), &in_place, &ended);
                ASSERT_FALSE(testing::Test::HasFatalFailure());
            }
            EXPECT_EQ(stream_eof(fast), stream_eof(slow));
            EXPECT_EQ(stream_error(fast), stream_error(slow));
        }
    }
    EXPECT_GT(in_place, 6000);
}

// The scan ends at the end of the bytes read ahead, wherever that lies: after
// seeks back into them or to other places, single bytes taken and failed
// reads, the lines still come as stream_gets gives them.
TEST(in_place, equals_stream_gets_among_seeks) {
    std::mt19937 random(8);
    int in_place = 0;
    for (file_kind kind : {file_kind::regular, file_kind::failing}) {
        for (int round = 0; round < 200; round++) {
            std::string bytes = random_text(random, 1 + random() % 5000);
            set_up_kind(random, kind, bytes);
            stream *fast = stream_open("in", "r");
            stream *slow = stream_open("in", "r");
            bool ended = false;
            for (int step = 0; step < 300 && !ended; step++) {
                unsigned pick = random() % 10;
                if (pick == 0) {
                    int64_t back = static_cast<int64_t>(random() % 200);
                    int64_t to = stream_tell(slow) > back ? stream_tell(slow) - back : 0;
                    if (random() % 3 == 0)
                        to = static_cast<int64_t>(random() % (bytes.size() + 1));
                    ASSERT_EQ(stream_seek(fast, to, 0), stream_seek(slow, to, 0));
                } else if (pick == 1) {
                    ASSERT_EQ(read_one_byte(fast), read_one_byte(slow));
                } else {
                    take_line_alike(fast, slow, random_line_size(random), &in_place, &ended);
                    ASSERT_FALSE(testing::Test::HasFatalFailure());
                }
                ASSERT_EQ(stream_tell(fast), stream_tell(slow));
            }
        }
    }
    EXPECT_GT(in_place, 3000);
}

// Lines of ordinary bytes cut by the end of a block at every place, their
// CR LF too, in a file that ends with or without a line end: taken where
// they stand, as stream_gets takes them.
TEST(in_place, takes_lines_across_blocks) {
    for (int cut = 1000; cut <= 1030; cut++) {
        for (const char *last : {"\r\n", "", "\n", "\r"}) {
            std::string bytes(static_cast<size_t>(cut), 'x');
            bytes += "\r\nFLSH:X=1,Y=2,a\r\nLINE:XS=1,YS=2,XE=3,YE=4,w0.2";
            bytes += last;
            set_up(bytes);
            stream *fast = stream_open("in", "r");
            stream *slow = stream_open("in", "r");
            char first[1024];
            char slow_line[1024];
            stream_gets(first, 990, fast);
            stream_gets(slow_line, 990, slow);
            int taken = 0;
            padded_text line;
            while (stream_take_line_in_place(fast, 1024, &line) == 0) {
                taken++;
                ASSERT_NE(stream_gets(slow_line, 1024, slow), nullptr);
                ASSERT_EQ(std::string(line.text, line.length) + "\n", std::string(slow_line)) << cut;
                ASSERT_EQ(stream_tell(fast), stream_tell(slow));
            }
            bool ends_line = std::strchr(last, '\n') != nullptr;
            EXPECT_EQ(taken, ends_line ? 3 : 2) << cut;
            EXPECT_EQ(stream_gets(first, 1024, fast) == nullptr, ends_line) << cut;
        }
    }
}

// Every byte value inside a line, at each place of a block: the line is
// taken where it stands exactly when no rule acts on the byte (not a lone
// CR, NUL or the end mark), and then as stream_gets takes it.
TEST(in_place, every_byte_inside_a_line) {
    for (int byte = 0; byte < 256; byte++) {
        for (size_t place = 0; place < 20; place++) {
            std::string text(place, 'a');
            text += static_cast<char>(byte);
            text += "bcd";
            set_up("x" + text + "\r\nnext\r\n");
            stream *fast = stream_open("in", "r");
            stream *slow = stream_open("in", "r");
            read_one_byte(fast); // the x: now the stream holds bytes read ahead
            read_one_byte(slow);
            padded_text line;
            // A LF ends the line before it, which is taken where it stands.
            bool ruled = byte == '\r' || byte == '\0' || byte == 0x1a;
            int got = stream_take_line_in_place(fast, 1024, &line);
            ASSERT_EQ(got, ruled ? -1 : 0) << byte << " at " << place;
            if (got != 0)
                continue;
            char slow_line[1024];
            ASSERT_NE(stream_gets(slow_line, 1024, slow), nullptr);
            ASSERT_EQ(std::string(line.text, line.length) + "\n", std::string(slow_line)) << byte;
            ASSERT_EQ(stream_tell(fast), stream_tell(slow)) << byte;
        }
    }
}

// Each row: a stream that has no line to give where it stands.
TEST(in_place, refuses_what_it_cannot_give) {
    set_up("FLSH:X=1,Y=2,a\r\nLAND:X=1,Y=2,b\r\n");
    padded_text line;
    stream *text = stream_open("in", "r");
    EXPECT_EQ(stream_take_line_in_place(text, 1024, &line), -1) << "nothing read ahead yet";
    read_one_byte(text);
    EXPECT_EQ(stream_take_line_in_place(text, 14, &line), -1) << "more than stream_gets would store";
    EXPECT_EQ(stream_tell(text), 1);
    EXPECT_EQ(stream_take_line_in_place(text, 15, &line), 0) << "the text and its LF fill the 14 bytes";
    stream *binary = stream_open("in", "rb");
    read_one_byte(binary);
    EXPECT_EQ(stream_take_line_in_place(binary, 1024, &line), -1) << "binary: CR kept, no end mark";
    EXPECT_EQ(stream_take_line_in_place(nullptr, 1024, &line), -1);
    memory_file_make_char_device("device");
    stream *device = stream_open("device", "r");
    ASSERT_NE(device, nullptr);
    read_one_byte(device);
    EXPECT_EQ(stream_take_line_in_place(device, 1024, &line), -1) << "unbuffered";
    set_up("A\rB\r\nC\x1a\r\nD");
    stream *rules = stream_open("in", "r");
    read_one_byte(rules);
    EXPECT_EQ(stream_take_line_in_place(rules, 1024, &line), -1) << "a lone CR";
    char rest[16];
    stream_gets(rest, sizeof rest, rules);
    EXPECT_EQ(stream_take_line_in_place(rules, 1024, &line), -1) << "an end mark";
    set_up("A\r\nBCD");
    stream *unended = stream_open("in", "r");
    read_one_byte(unended);
    EXPECT_EQ(stream_take_line_in_place(unended, 1024, &line), 0) << "an empty line";
    EXPECT_EQ(line.length, 0u);
    EXPECT_EQ(stream_take_line_in_place(unended, 1024, &line), -1) << "no line end read ahead";
}

// A line that goes on past the block read ahead, whose next block cannot be
// read: the failed read has scribbled record lines where that block would
// stand, and none of them is ever taken. The part of the line read is left
// to stream_gets, and then the text has ended, with the error indicator set.
TEST(in_place, takes_nothing_a_failed_read_left_behind) {
    std::string first_line(1018, 'x');
    set_up(first_line + "\r\nFLSH:X=10,Y=20,a\r\nLAND:X=1,Y=2,b\r\n");
    memory_file_fail_reads_after_traffic("in", 1024);
    stream *s = stream_open("in", "r");
    ASSERT_NE(s, nullptr);
    char line[1024];
    ASSERT_NE(stream_gets(line, sizeof line, s), nullptr);
    EXPECT_EQ(std::string(line), first_line + "\n");
    padded_text taken;
    EXPECT_EQ(stream_take_line_in_place(s, 1024, &taken), -1) << "the line goes on in a block that cannot be read";
    EXPECT_TRUE(stream_eof(s) && stream_error(s));
    EXPECT_EQ(stream_take_line_in_place(s, 1024, &taken), -1) << "still nothing to take in place";
    ASSERT_NE(stream_gets(line, sizeof line, s), nullptr);
    EXPECT_EQ(std::string(line), "FLSH") << "the bytes read ahead, and no more";
    for (int tries = 0; tries < 3; tries++) {
        EXPECT_EQ(stream_take_line_in_place(s, 1024, &taken), -1);
        EXPECT_EQ(stream_gets(line, sizeof line, s), nullptr);
    }
    EXPECT_EQ(stream_tell(s), 1024);
}

} // namespace

// The line a reader that finds line ends itself would pass over at the start
// of the window: up to the first byte a text rule acts on, which must be a
// LF or a CR LF, its text shorter than n - 1 bytes; 0 for any other.
size_t own_line_length(const padded_text &window, int n) {
    for (size_t i = 0;; i++) {
        unsigned char c = static_cast<unsigned char>(window.text[i]);
        if (c != '\n' && c != '\r' && c != '\0' && c != 0x1a)
            continue;
        if (i >= window.length || i >= static_cast<size_t>(n - 1))
            return 0;
        if (c == '\n')
            return i + 1;
        return c == '\r' && i + 1 < window.length && window.text[i + 1] == '\n' ? i + 2 : 0;
    }
}

// After every fill the byte after the bytes read ahead is the window's stop,
// a NUL, also where a failed read scribbled over the buffer: a scan for a
// line's end that trusts it never runs past them. A reader that passes over
// the lines it finds whole there, and leaves the rest to stream_gets, takes
// what stream_gets takes, among single bytes, seeks and lines taken in place.
TEST(in_place, the_window_ends_at_its_stop_after_every_fill) {
    std::mt19937 random(29);
    int passed_over = 0;
    for (file_kind kind : {file_kind::regular, file_kind::pipe, file_kind::failing}) {
        for (int round = 0; round < 300; round++) {
            std::string bytes = random_text(random, 1 + random() % 6000);
            set_up_kind(random, kind, bytes);
            stream *fast = stream_open("in", "r");
            stream *slow = stream_open("in", "r");
            bool ended = false;
            int in_place = 0;
            for (int step = 0; step < 400 && !ended; step++) {
                padded_text window;
                if (stream_read_ahead(fast, &window) == 0) {
                    ASSERT_GT(window.length, 0u);
                    ASSERT_EQ(window.text[window.length], '\0') << "step " << step;
                }
                unsigned pick = random() % 12;
                int n = random_line_size(random);
                size_t taken = 0;
                if (pick == 0 && kind != file_kind::pipe) {
                    int64_t to = static_cast<int64_t>(random() % (bytes.size() + 1));
                    ASSERT_EQ(stream_seek(fast, to, 0), stream_seek(slow, to, 0));
                } else if (pick == 1) {
                    ASSERT_EQ(read_one_byte(fast), read_one_byte(slow));
                } else if (pick < 6 || stream_read_ahead(fast, &window) != 0 ||
                           (taken = own_line_length(window, n)) == 0) {
                    take_line_alike(fast, slow, n, &in_place, &ended);
                    ASSERT_FALSE(testing::Test::HasFatalFailure());
                } else {
                    std::string line(window.text, taken);
                    stream_pass_over_line(fast, taken);
                    passed_over++;
                    char slow_line[1024];
                    ASSERT_NE(stream_gets(slow_line, n, slow), nullptr);
                    if (line.size() >= 2 && line[line.size() - 2] == '\r')
                        line.erase(line.size() - 2, 1);
                    ASSERT_EQ(line, std::string(slow_line));
                }
                ASSERT_EQ(stream_tell(fast), stream_tell(slow));
            }
            EXPECT_EQ(stream_eof(fast), stream_eof(slow));
            EXPECT_EQ(stream_error(fast), stream_error(slow));
        }
    }
    EXPECT_GT(passed_over, 3000);
}

// A stream that reads by other rules, or holds nothing read ahead, offers no
// window.
TEST(in_place, offers_no_window_where_it_cannot) {
    set_up("FLSH:X=1,Y=2,a\r\n");
    padded_text window;
    stream *fresh = stream_open("in", "r");
    EXPECT_EQ(stream_read_ahead(fresh, &window), -1) << "nothing read yet";
    read_one_byte(fresh);
    EXPECT_EQ(stream_read_ahead(fresh, &window), 0);
    EXPECT_EQ(std::string(window.text, window.length), "LSH:X=1,Y=2,a\r\n");
    stream *binary = stream_open("in", "rb");
    read_one_byte(binary);
    EXPECT_EQ(stream_read_ahead(binary, &window), -1) << "binary";
    stream *drained = stream_open("in", "r");
    char line[64];
    stream_gets(line, sizeof line, drained);
    EXPECT_EQ(stream_read_ahead(drained, &window), -1) << "every byte delivered";
}

// A read that fails while a line waits for the next block scribbles where
// that block would stand; the stop is written after the bytes read ahead
// all the same.
TEST(in_place, a_failed_read_leaves_the_window_its_stop) {
    set_up(std::string(1500, 'x') + "\r\n");
    memory_file_fail_reads_after_traffic("in", 1024);
    stream *s = stream_open("in", "r");
    char start[16];
    ASSERT_NE(stream_gets(start, sizeof start, s), nullptr);
    padded_text line;
    ASSERT_EQ(stream_take_line_in_place(s, 1024, &line), -1) << "the next block cannot be read";
    padded_text window;
    ASSERT_EQ(stream_read_ahead(s, &window), 0);
    EXPECT_EQ(window.length, 1024u - 15u);
    EXPECT_EQ(window.text[window.length], '\0');
    EXPECT_TRUE(stream_error(s));
}
