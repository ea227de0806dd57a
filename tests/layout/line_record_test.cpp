// match_line reads a line a word or a block at a time and must give the same
// for a line taken into the line buffer (ended by its LF and a NUL, the bytes
// past them garbage of the kinds that would prolong a field) as for the same
// line where it stands among the stream's bytes (ended by its CR LF or LF, a
// next line after it), and the second pass's fast path must keep what it
// gives wherever it takes a line. Here they run on the same lines: records as a layout holds
// them, then with whitespace of every kind before every character, NULs,
// bytes from 0x80 up, signs, exponents and extra points in the fields, fields
// hundreds of characters long, and lines that fill the buffer to its last
// byte.
#include <gtest/gtest.h>

#include "record_shapes.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layout_fixture.h"

namespace {

struct match_result {
    int count;
    std::vector<std::pair<size_t, size_t>> spans; // offset in the text, length

    bool operator==(const match_result &other) const {
        return count == other.count && spans == other.spans;
    }
};

match_result result_of(const char *text, int count, const field_span *spans) {
    match_result r{count, {}};
    for (int i = 0; i < count; i++)
        r.spans.emplace_back(static_cast<size_t>(spans[i].text - text), spans[i].length);
    return r;
}

struct line_match {
    line_kind kind;
    match_result result;

    bool operator==(const line_match &other) const { return kind == other.kind && result == other.result; }
};

line_match match_of(const pass_line &line, const matched_record &m) {
    bool item = m.kind == line_item_record;
    return line_match{m.kind, result_of(line.bytes, item ? m.stored : 0, m.spans)};
}

// The second pass's fast path, wherever it takes the line, keeps what the
// reference way keeps.
void expect_fast_path_agrees(const padded_text &text, int *fast) {
    fast_path_outcome outcome = fast_path_on(text);
    *fast += outcome != fast_path_outcome::left_alone;
    EXPECT_NE(outcome, fast_path_outcome::differs) << "the fast path on \"" << std::string(text.text, text.length) << "\"";
}

// The line as stream_gets stores it, the bytes past its NUL garbage.
line_match taken_match(const std::string &text, std::mt19937 &random, int *fast) {
    static const char garbage[] = "0123456789./ ,=XYSa\t\n";
    pass_line line;
    for (char &c : line.bytes)
        c = garbage[random() % (sizeof garbage - 1)];
    padded_text taken = taken_line(text, &line);
    matched_record m;
    match_line(taken, &m);
    expect_fast_path_agrees(taken, fast);
    return match_of(line, m);
}

// The line where it stands, which the stream gives only for a text without
// CR, LF, NUL or end mark.
line_match in_place_match(const std::string &text, const char *end, int *fast) {
    pass_line line;
    padded_text in_place = line_in_place(text, end, &line);
    matched_record m;
    match_line(in_place, &m);
    expect_fast_path_agrees(in_place, fast);
    return match_of(line, m);
}

bool stands_in_place(const std::string &text) {
    return text.find_first_of(std::string("\r\n\x1a\0", 4)) == std::string::npos &&
           text.size() <= line_buffer_size - 2;
}

std::string random_coordinate(std::mt19937 &random) {
    std::string s = std::to_string(random() % 10001);
    unsigned decimals = random() % 8;
    if (decimals > 0)
        s += '.';
    for (unsigned i = 0; i < decimals; i++)
        s += static_cast<char>('0' + random() % 10);
    if (random() % 20 == 0)
        s = std::string(1 + random() % 600, static_cast<char>('0' + random() % 10));
    return s;
}

// A record of a kind taken at random, its fields as the kind's shape names them.
std::string random_record(std::mt19937 &random) {
    static const char *const words[] = {"a", "c", "w0.2", "pad", "r0.8", "a,b,c", "x=1", "\x82\xa0"};
    std::string word = words[random() % (sizeof words / sizeof *words)];
    const record_shape &shape = record_shapes[random() % record_kind_count];
    std::string text = shape.tag;
    for (int i = 0; i < shape.coordinates; i++)
        text += std::string(i > 0 ? "," : "") + shape.names[i] + "=" + random_coordinate(random);
    return text + "," + word;
}

// A few changes at random places: whitespace of each kind, a NUL, a byte that
// ends or spoils a field, a byte from 0x80 up, a character taken away.
std::string spoil(std::string s, std::mt19937 &random) {
    static const char inserts[] = " \t\n\v\f\r-+eE./,=:XYSa\x01\x1a\x80\xff";
    unsigned changes = random() % 4;
    for (unsigned i = 0; i < changes && !s.empty(); i++) {
        size_t at = random() % (s.size() + 1);
        unsigned how = random() % 8;
        if (how == 0 && at < s.size())
            s.erase(at, 1);
        else if (how == 1)
            s.insert(at, 1, '\0');
        else
            s.insert(at, 1, inserts[random() % (sizeof inserts - 1)]);
    }
    return s;
}

// Cut or filled to a line's longest text, 1023 bytes, so that fields and
// words run up to the buffer's end.
void to_full_length(std::string *s, std::mt19937 &random) {
    const size_t longest = line_buffer_size - 1;
    if (s->size() > longest)
        s->resize(longest);
    static const char fill[] = "0123456789.ab";
    while (s->size() < longest)
        *s += fill[random() % (sizeof fill - 1)];
}

// The text up to its first NUL, as read_line leaves a line.
std::string text_of(const std::string &s) {
    return s.substr(0, std::min(s.find('\0'), s.size()));
}

TEST(line_record_matching, agrees_taken_and_in_place) {
    std::mt19937 random(20261220);
    int compared = 0;
    int fast = 0;
    for (int round = 0; round < 30000; round++) {
        std::string s = random_record(random);
        if (round % 4 != 0)
            s = spoil(s, random);
        if (round % 16 == 1)
            to_full_length(&s, random);
        if (s.size() > line_buffer_size - 2)
            s.resize(line_buffer_size - 2);
        s = text_of(s);
        // A LF ends the line before it, as stream_gets stores it.
        s = s.substr(0, std::min(s.find('\n'), s.size()));
        ASSERT_EQ(taken_match(s, random, &fast).kind, classify_line(s.c_str()).kind) << "text \"" << s << "\"";
        if (!stands_in_place(s))
            continue;
        line_match want = taken_match(s, random, &fast);
        for (const char *end : {"\r\n", "\n"}) {
            ASSERT_EQ(in_place_match(s, end, &fast), want) << "text \"" << s << "\"";
            compared++;
        }
    }
    // Most lines stand in place, and the fast path takes many of them.
    EXPECT_GT(compared, 20000);
    EXPECT_GT(fast, 20000);
}

// Hand-picked lines where a fast path could go wrong: a field or word that
// ends exactly at a word's edge or the buffer's end, whitespace at each seam.
TEST(line_record_matching, agrees_on_edge_lines) {
    std::mt19937 random(7);
    std::vector<std::string> lines = {
        "FLSH:X=1,Y=2,a", "FLSH:X=12345678,Y=12345678,abcdefgh", "FLSH:X=1234567,Y=1,a",
        "LINE:XS=1,YS=2,XE=3,YE=4,w", "LINE:XS=,YS=2,XE=3,YE=4,w", "FLSH:X=1,Y=2,",
        "FLSH:X=1,Y=2", "FLSH:X=1,Y=2, \t", "FLSH:X=1,Y=2 , a", "FLSH :X=1,Y=2,a",
        "FLSH:X =1,Y=2,a", "FLSH:X= 1,Y=2,a", "FLSH:X=1 ,Y=2,a", "LINE:X S=1,YS=2,XE=3,YE=4,w",
        "LAND:X=1,Y=2,a\x01" "b c", "LAND:X=1,Y=2,\x80\xff", "LAND:X=1,Y=2,\t",
        "FLSH:", "FLSH", "", "LINE:XS=1.2.3,YS=1/2,XE=.,YE=..,w", "FLSH:X=-1,Y=2,a",
        "FLSH:X=1,Y=", "LINE:XS=1,YS=2,XE=3,YE=", "GROUP:", "ENDGR",
    };
    // Lines of 1000 to 1022 bytes whose last field or word runs to their end.
    for (size_t n = 1000; n < line_buffer_size - 1; n++) {
        lines.push_back("FLSH:X=1,Y=" + std::string(n - std::strlen("FLSH:X=1,Y=,a"), '7') + ",a");
        lines.push_back("FLSH:X=1,Y=2," + std::string(n - std::strlen("FLSH:X=1,Y=2,"), 'w'));
        lines.push_back("FLSH:X=" + std::string(n - std::strlen("FLSH:X="), '3'));
    }
    int fast = 0;
    for (const std::string &s : lines) {
        ASSERT_TRUE(stands_in_place(s));
        line_match want = taken_match(s, random, &fast);
        for (const char *end : {"\r\n", "\n"})
            ASSERT_EQ(in_place_match(s, end, &fast), want) << "text \"" << s << "\"";
    }
    EXPECT_GT(fast, 0);
}

} // namespace
