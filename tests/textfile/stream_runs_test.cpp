// stream_gets and stream_write move bytes in runs. Here they run against the
// byte-at-a-time way (line reads and writes of one byte), on random bytes
// full of CR, LF, end marks, NULs and other control bytes, at random line
// lengths, in text and binary mode, with writes that fail part way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "memory_files.h"
#include "one_byte.h"
#include "stream.h"

namespace {

std::string random_text(std::mt19937 &random, size_t length) {
    static const char letters[] = "\r\n\x1a\t\x01\x80\xff abcdefghijklmnopqrstuvwxyz0123456789.,=:";
    std::string s(length, 'a');
    for (char &c : s) {
        unsigned pick = random() % 100;
        c = pick < 70 ? letters[9 + random() % (sizeof letters - 10)] : letters[random() % 9];
        if (pick == 99)
            c = '\0';
    }
    return s;
}

// The lines stream_gets would take, one byte at a time, in the same buffer
// sizes.
std::vector<std::string> lines_by_bytes(const char *mode, const std::vector<int> &sizes) {
    stream *s = stream_open("in", mode);
    std::vector<std::string> lines;
    for (int n : sizes) {
        std::string line;
        int byte = 0;
        while (static_cast<int>(line.size()) < n - 1) {
            byte = read_one_byte(s);
            if (byte < 0)
                break;
            line += static_cast<char>(byte);
            if (byte == '\n')
                break;
        }
        lines.push_back(line.empty() && byte < 0 && n > 1 ? "<none>" : line);
        lines.push_back(stream_eof(s) ? "eof" : "-");
    }
    stream_close(s);
    return lines;
}

const char untouched = '\x7f'; // random_text never makes this byte

std::vector<std::string> lines_by_gets(const char *mode, const std::vector<int> &sizes) {
    stream *s = stream_open("in", mode);
    std::vector<std::string> lines;
    std::vector<char> buffer(2048);
    for (int n : sizes) {
        // The bytes stored and the NUL after them stand before the first
        // untouched byte; a NUL read from the file may stand among them.
        std::fill(buffer.begin(), buffer.end(), untouched);
        char *got = stream_gets(buffer.data(), n, s);
        size_t end = 0;
        while (end < buffer.size() && buffer[end] != untouched)
            end++;
        std::string line = got != nullptr && end > 0 ? std::string(buffer.data(), end - 1) : "";
        lines.push_back(got == nullptr ? "<none>" : line);
        lines.push_back(stream_eof(s) ? "eof" : "-");
    }
    stream_close(s);
    return lines;
}

TEST(stream_runs, gets_takes_what_reads_of_one_byte_would) {
    std::mt19937 random(1234);
    for (int round = 0; round < 400; round++) {
        memory_streams_reset();
        std::string bytes = random_text(random, random() % 5000);
        // Mostly long lines of ordinary text, as a layout has, now and then short.
        if (round % 2)
            for (size_t i = 0; i < bytes.size(); i++)
                if (bytes[i] < ' ' && bytes[i] != '\n' && random() % 4 != 0)
                    bytes[i] = 'x';
        std::vector<int> sizes;
        for (int i = 0; i < 200; i++)
            sizes.push_back(random() % 3 == 0 ? 1 + static_cast<int>(random() % 40) : 1024);
        const char *mode = round % 3 == 0 ? "rb" : "r";
        memory_file_put("in", bytes);
        std::vector<std::string> want = lines_by_bytes(mode, sizes);
        memory_file_put("in", bytes);
        std::vector<std::string> got = lines_by_gets(mode, sizes);
        ASSERT_EQ(got, want) << "round " << round << " mode " << mode;
    }
}

// The file written one byte at a time, stopping at the first failure
// of each output, as stream_write promises.
std::string written_by_putc(const char *mode, const std::vector<std::string> &outputs,
                            int64_t limit, std::vector<int> *results) {
    memory_streams_reset();
    memory_file_short_write_after("out", limit);
    stream *s = stream_open("out", mode);
    for (const std::string &o : outputs) {
        int result = 0;
        for (char c : o) {
            if (write_one_byte(static_cast<unsigned char>(c), s) < 0) {
                result = -1;
                break;
            }
        }
        results->push_back(result);
        results->push_back(stream_error(s));
    }
    stream_close(s);
    return memory_file_get("out");
}

std::string written_by_write(const char *mode, const std::vector<std::string> &outputs,
                             int64_t limit, std::vector<int> *results) {
    memory_streams_reset();
    memory_file_short_write_after("out", limit);
    stream *s = stream_open("out", mode);
    for (const std::string &o : outputs) {
        results->push_back(stream_write(s, o.data(), o.size()));
        results->push_back(stream_error(s));
    }
    stream_close(s);
    return memory_file_get("out");
}

TEST(stream_runs, write_puts_what_putc_would) {
    std::mt19937 random(99);
    for (int round = 0; round < 300; round++) {
        std::vector<std::string> outputs;
        for (int i = static_cast<int>(random() % 40); i > 0; i--)
            outputs.push_back(random_text(random, random() % (random() % 4 == 0 ? 3000 : 80)));
        int64_t limit = random() % 3 == 0 ? static_cast<int64_t>(random() % 20000) : INT64_MAX;
        const char *mode = round % 3 == 0 ? "wb" : "w";
        std::vector<int> want_results, got_results;
        std::string want = written_by_putc(mode, outputs, limit, &want_results);
        std::string got = written_by_write(mode, outputs, limit, &got_results);
        ASSERT_EQ(got_results, want_results) << "round " << round;
        ASSERT_EQ(got, want) << "round " << round;
    }
}

// A line formed in place in the stream's buffer is written as stream_write
// writes the line with a LF after it, as one output: on text and binary
// streams (where nothing is formed in place), lines of every length up to
// longer than the buffer, written on up to a short write. The file's bytes,
// the error indicator after each line and the writes the file layer is asked
// for are compared.
enum class line_way { by_write, formed_in_place };

// The room a test line needs: the longest it writes.
const size_t line_room = 2560;

std::string written_as_lines(const char *mode, const std::vector<std::string> &lines, int64_t limit,
                             line_way way, std::vector<int> *results, std::vector<std::string> *journal) {
    memory_streams_reset();
    memory_file_short_write_after("out", limit);
    stream *s = stream_open("out", mode);
    stream_print(s, "[Libraries]\n");
    char *room = way == line_way::formed_in_place ? stream_line_room(s, line_room) : nullptr;
    for (const std::string &line : lines) {
        std::string with_end = line + "\n";
        if (room == nullptr) {
            results->push_back(stream_write(s, with_end.data(), with_end.size()));
        } else {
            std::memcpy(room, line.data(), line.size());
            room = stream_write_formed_line(s, line.size());
        }
        results->push_back(stream_error(s));
    }
    stream_close(s);
    *journal = memory_file_journal();
    return memory_file_get("out");
}

TEST(stream_runs, a_line_formed_in_place_is_written_as_write_would_write_it) {
    std::mt19937 random(2026);
    for (int round = 0; round < 600; round++) {
        std::vector<std::string> lines;
        for (int i = static_cast<int>(random() % 60); i > 0; i--) {
            std::string line = random_text(random, random() % (random() % 8 == 0 ? line_room : 70));
            for (char &c : line)
                if (c == '\n')
                    c = 'n';
            lines.push_back(line);
        }
        int64_t limit = random() % 3 == 0 ? static_cast<int64_t>(random() % 20000) : INT64_MAX;
        const char *mode = round % 4 == 0 ? "wb" : "w";
        std::vector<int> want_results, formed_results;
        std::vector<std::string> want_journal, formed_journal;
        std::string want = written_as_lines(mode, lines, limit, line_way::by_write, &want_results, &want_journal);
        std::string formed =
            written_as_lines(mode, lines, limit, line_way::formed_in_place, &formed_results, &formed_journal);
        ASSERT_EQ(formed, want) << "round " << round;
        ASSERT_EQ(formed_journal, want_journal) << "round " << round;
        if (mode[1] == 'b') {
            ASSERT_EQ(formed_results, want_results) << "round " << round << ": every line went through stream_write";
            continue;
        }
        // A line formed in place has no result of its own, only the error
        // indicator after it.
        std::vector<int> errors;
        for (size_t i = 1; i < want_results.size(); i += 2)
            errors.push_back(want_results[i]);
        ASSERT_EQ(formed_results, errors) << "round " << round;
    }
}

// A stream that writes by other rules, or not at all, has no room for a line
// formed in place (a device has: it writes the line when it is formed).
TEST(stream_runs, no_room_to_form_a_line_where_the_rules_differ) {
    memory_streams_reset();
    memory_file_put("in", "x");
    EXPECT_EQ(stream_line_room(stream_open("binary", "wb"), 100), nullptr);
    EXPECT_EQ(stream_line_room(stream_open("in", "r"), 100), nullptr);
    EXPECT_EQ(stream_line_room(nullptr, 100), nullptr);
    stream *text = stream_open("text", "w");
    EXPECT_NE(stream_line_room(text, 100), nullptr);
    EXPECT_EQ(stream_line_room(text, 1u << 20), nullptr) << "more room than the buffer has";
}

} // namespace
