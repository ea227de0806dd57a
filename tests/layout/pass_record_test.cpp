// A pass takes the usual line where it stands among the bytes read ahead
// (take_section_line) and matches it there; stream_gets and the match in the
// line buffer are the way it bypasses. Here both run side by side over the
// same layout, on two streams:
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

taken_line outcome(stream *s, int result, const matched_record &m) {
    taken_line t{result, line_foreign, {}, 0, 0, 0};
    if (t.result == 0) {
        t.kind = m.kind;
        if (m.kind == line_item_record)
            t.fields = texts_of(m.spans, m.stored);
    }
    t.position = stream_tell(s);
    t.eof = stream_eof(s);
    t.error = stream_error(s);
    return t;
}

// The line as the passes take it: where it stands when the stream gives it
// so, else into the line buffer.
taken_line as_a_pass_takes_it(stream *s, pass_line *line) {
    matched_record m;
    padded_text text;
    int result = take_section_line(s, line, &text);
    if (result == 0)
        match_line(text, &m);
    return outcome(s, result, m);
}

taken_line by_line_buffer(stream *s, pass_line *line) {
    matched_record m;
    int result = stream_gets(line->bytes, line_buffer_size, s) != nullptr ? 0 : -1;
    if (result == 0)
        match_line(padded_text{line->bytes, std::strlen(line->bytes)}, &m);
    return outcome(s, result, m);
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
            taken_line a = as_a_pass_takes_it(fast, &fast_line);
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
// last comes in two pieces, and the fast path must not take it whole.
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

// The second pass reads item records with next_item, which takes the usual
// records where they stand on the fast path. Against the line-buffer way,
// which keeps what match_line matched, with the pass's own rules (group
// markers passed over, a foreign line ends it) it must give the same kinds
// and kept fields, and end at the same place, with the same indicators.
bool same_kept_fields(const kept_fields &a, const kept_fields &b) {
    return std::memcmp(a.coordinates, b.coordinates, sizeof a.coordinates) == 0 &&
           a.word_length == b.word_length && std::strcmp(a.word, b.word) == 0;
}

void expect_same_records(const std::string &bytes) {
    stream *fast, *plain;
    open_twice(bytes, &fast, &plain);
    if (::testing::Test::HasFatalFailure())
        return;
    pass_line plain_line;
    for (int pass = 0; pass < 2; pass++) {
        item_reader items;
        start_items(&items, fast);
        kept_fields plain_kept[record_kind_count];
        clear_kept_fields(plain_kept);
        for (int n = 0;; n++) {
            record_kind kind;
            int got = next_item(&items, &kind);
            matched_record m;
            int result;
            do {
                result = stream_gets(plain_line.bytes, line_buffer_size, plain) != nullptr ? 0 : -1;
                if (result == 0)
                    match_line(padded_text{plain_line.bytes, std::strlen(plain_line.bytes)}, &m);
            } while (result == 0 && m.kind == line_group_marker);
            int expected = result != 0 ? (stream_eof(plain) ? 0 : -1) : (m.kind == line_foreign ? -1 : 1);
            ASSERT_EQ(got, expected) << "pass " << pass << ", record " << n;
            if (got != 1) {
                EXPECT_EQ(stream_tell(fast), stream_tell(plain));
                EXPECT_EQ(stream_eof(fast), stream_eof(plain));
                EXPECT_EQ(stream_error(fast), stream_error(plain));
                break;
            }
            ASSERT_EQ(kind, m.record) << "pass " << pass << ", record " << n;
            keep_matched_fields(m, &plain_kept[m.record]);
            for (int k = 0; k < record_kind_count; k++)
                ASSERT_TRUE(same_kept_fields(items.kinds[k], plain_kept[k])) << "pass " << pass << ", record " << n;
        }
        stream_rewind(fast);
        stream_rewind(plain);
    }
}

TEST(pass_record, next_item_equals_the_line_buffer_way) {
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
