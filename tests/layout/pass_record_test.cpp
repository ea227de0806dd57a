// A pass takes the usual line where it stands among the bytes read ahead
// (stream_take_line_in_place) and matches it there; take_line and the match
// in the line buffer are the way it bypasses. Here both run side by side
// over the same layout, on two streams:
// records as a layout holds them, then with a CR inside, the end mark, a NUL,
// control bytes and whitespace in or before the word, lines of 1022 to 1025
// bytes, a lone CR at a line's end, a last line without its LF, all laid so
// that lines cross the 1024-byte reads at every offset. Every line must give
// the same kind, fields and position, and the text must end alike.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layout.h"
#include "layout_fixture.h"
#include "memory_files.h"
#include "stream.h"

namespace {

struct taken_line {
    int result;
    line_kind kind;
    std::vector<std::string> fields;
    int64_t position;
    int eof;
    int error;

    bool operator==(const taken_line &o) const {
        return result == o.result && (result != 0 || (kind == o.kind && fields == o.fields)) &&
               position == o.position && eof == o.eof && error == o.error;
    }
};

std::vector<std::string> texts_of(const field_span *spans, int stored) {
    std::vector<std::string> texts;
    for (int i = 0; i < stored; i++)
        texts.emplace_back(spans[i].text, spans[i].length);
    return texts;
}

bool is_item_record(line_kind kind) {
    return kind != line_group_marker && kind != line_foreign;
}

taken_line outcome(stream *s, int result, const pass_record &record) {
    taken_line t{result, line_foreign, {}, 0, 0, 0};
    if (t.result == 0) {
        t.kind = record.kind;
        if (is_item_record(record.kind))
            t.fields = texts_of(record.spans, record.stored);
    }
    t.position = stream_tell(s);
    t.eof = stream_eof(s);
    t.error = stream_error(s);
    return t;
}

// The line where it stands when the stream gives it so, else taken.
taken_line in_place_or_taken(stream *s, pass_line *line) {
    pass_record record;
    padded_text text;
    if (stream_take_line_in_place(s, line_buffer_size, &text) == 0) {
        match_line(text, &record);
        return outcome(s, 0, record);
    }
    int result = take_line(s, line->bytes);
    if (result == 0)
        match_line(padded_text{line->bytes, std::strlen(line->bytes)}, &record);
    return outcome(s, result, record);
}

taken_line by_line_buffer(stream *s, pass_line *line) {
    pass_record record;
    int result = take_line(s, line->bytes);
    if (result == 0)
        match_line(padded_text{line->bytes, std::strlen(line->bytes)}, &record);
    return outcome(s, result, record);
}

// The same layout on two streams, one for each way.
void open_twice(const std::string &bytes, stream **fast, stream **plain) {
    memory_files_reset();
    stream_setup(&memory_file_ops);
    memory_file_put("layout.pcb", bytes);
    *fast = stream_open("layout.pcb", "r");
    *plain = stream_open("layout.pcb", "r");
    ASSERT_NE(*fast, nullptr);
    ASSERT_NE(*plain, nullptr);
}

// Runs both ways to the end of the text, twice (the second time after a
// rewind, as the second pass reads), and reports the first line that differs.
void expect_same_lines(const std::string &bytes) {
    stream *fast, *plain;
    open_twice(bytes, &fast, &plain);
    if (::testing::Test::HasFatalFailure())
        return;
    pass_line fast_line;
    pass_line plain_line;
    for (int pass = 0; pass < 2; pass++) {
        for (int n = 0;; n++) {
            taken_line a = in_place_or_taken(fast, &fast_line);
            taken_line b = by_line_buffer(plain, &plain_line);
            ASSERT_TRUE(a == b) << "pass " << pass << ", line " << n << " at " << b.position
                                << ": results " << a.result << "/" << b.result << ", kinds " << a.kind << "/"
                                << b.kind << ", fields " << a.fields.size() << "/" << b.fields.size();
            if (b.result != 0)
                break;
        }
        stream_rewind(fast);
        stream_rewind(plain);
    }
}

std::string random_layout(std::mt19937 &random, size_t size) {
    std::string bytes;
    while (bytes.size() < size) {
        unsigned choice = random() % 20;
        std::string line;
        if (choice < 10)
            line = usual_record(random);
        else if (choice < 15)
            line = with_byte_inside(usual_record(random), random);
        else if (choice == 15)
            line = long_line(random);
        else if (choice == 16)
            line = "GROUP:" + coordinate(random);
        else if (choice == 17)
            line = usual_record(random) + " trailing";
        else if (choice == 18)
            line = "";
        else
            line = usual_record(random).substr(0, random() % 30);
        bytes += line + line_end(random);
    }
    return bytes;
}

TEST(pass_record, equals_the_line_buffer_way_on_random_layouts) {
    std::mt19937 random(20261220);
    for (int round = 0; round < 300; round++) {
        std::string bytes = random_layout(random, 600 + random() % 6000);
        if (round % 3 == 1)
            bytes.pop_back(); // a last line without its LF, or a CR cut from its LF
        if (round % 5 == 2)
            bytes += "\x1a" + usual_record(random) + "\r\n"; // after the end mark
        SCOPED_TRACE(round);
        expect_same_lines(bytes);
        if (HasFatalFailure())
            return;
    }
}

// The usual record laid so that its CR LF, its LF or its word falls on the
// last bytes of a read, at every offset: a line that is not whole among the
// bytes read ahead is taken the long way.
TEST(pass_record, equals_the_line_buffer_way_across_every_read_boundary) {
    const std::string record = "LINE:XS=12.5,YS=3.25,XE=4000,YE=0.125,w0.2\r\n";
    for (size_t pad = 0; pad < 2 * record.size(); pad++) {
        std::string bytes(pad, 'x');
        bytes += "\r\n";
        while (bytes.size() < 2200)
            bytes += record;
        SCOPED_TRACE(pad);
        expect_same_lines(bytes);
        if (HasFatalFailure())
            return;
    }
}

// Lines whose stored length, LF included, is 1022, 1023 or 1024 bytes: the
// last comes in two pieces, and the usual way must not take it whole.
TEST(pass_record, equals_the_line_buffer_way_on_lines_of_a_full_buffer) {
    for (size_t length = 1020; length <= 1026; length++) {
        for (const char *end : {"\n", "\r\n"}) {
            std::string record = "FLSH:X=1,Y=2,";
            record.append(length - 1 - record.size(), 'a');
            std::string bytes = record + end + "LAND:X=3,Y=4,b\r\n";
            SCOPED_TRACE(length);
            expect_same_lines(bytes);
            expect_same_lines("\r\n" + bytes);
            if (HasFatalFailure())
                return;
        }
    }
}

// The next item record as the passes' general way takes it: each line where
// it stands (take_section_line), matched by match_section_line, group markers
// passed over. 1, or 0 / -1 as a pass ends.
int next_item_record(stream *layout, pass_line *line, pass_record *record) {
    padded_text text;
    for (;;) {
        if (take_section_line(layout, line, &text) != 0)
            return end_of_section(layout);
        int got = match_section_line(text, record);
        if (got != 0)
            return got;
    }
}

// The passes take the usual records where they stand. Against the line-buffer way
// with the pass's own rules (group markers passed over, a foreign line ends
// it) they must give the same records, and end at the same place, with the
// same indicators.
void expect_same_records(const std::string &bytes) {
    stream *fast, *plain;
    open_twice(bytes, &fast, &plain);
    if (::testing::Test::HasFatalFailure())
        return;
    pass_line fast_line;
    pass_line plain_line;
    for (int pass = 0; pass < 2; pass++) {
        pass_record record;
        for (int n = 0;; n++) {
            int got = next_item_record(fast, &fast_line, &record);
            taken_line b;
            do
                b = by_line_buffer(plain, &plain_line);
            while (b.result == 0 && b.kind == line_group_marker);
            int expected = b.result != 0 ? (b.eof ? 0 : -1) : (b.kind == line_foreign ? -1 : 1);
            ASSERT_EQ(got, expected) << "pass " << pass << ", record " << n;
            if (got != 1) {
                EXPECT_EQ(stream_tell(fast), b.position);
                EXPECT_EQ(stream_eof(fast), b.eof);
                EXPECT_EQ(stream_error(fast), b.error);
                break;
            }
            ASSERT_EQ(record.kind, b.kind) << "pass " << pass << ", record " << n;
            ASSERT_EQ(texts_of(record.spans, record.stored), b.fields) << "pass " << pass << ", record " << n;
        }
        stream_rewind(fast);
        stream_rewind(plain);
    }
}

TEST(pass_record, next_item_record_equals_the_line_buffer_way) {
    std::mt19937 random(20261221);
    for (int round = 0; round < 300; round++) {
        std::string bytes;
        while (bytes.size() < 600 + random() % 6000) {
            unsigned choice = random() % 40;
            std::string line = usual_record(random);
            if (choice == 0)
                line = with_byte_inside(line, random);
            else if (choice == 1)
                line = long_line(random);
            else if (choice == 2)
                line = "GROUP:" + coordinate(random);
            else if (choice == 3)
                line = "ENDGR:";
            else if (choice == 4)
                line += " trailing";
            bytes += line + line_end(random);
        }
        if (round % 3 == 1)
            bytes.pop_back();
        if (round % 5 == 2)
            bytes += "\x1a" + usual_record(random) + "\r\n";
        SCOPED_TRACE(round);
        expect_same_records(bytes);
        if (HasFatalFailure())
            return;
    }
}

} // namespace
