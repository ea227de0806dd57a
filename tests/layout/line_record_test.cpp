// match_line_record takes the usual record on a short way and reads a line
// buffer a word at a time; match_item_record is the general matcher it must
// equal. Here the two run on the same lines: records as a layout holds them,
// then with whitespace of every kind before every character, NULs, bytes from
// 0x80 up, signs, exponents and extra points in the fields, fields hundreds of
// characters long, and lines that fill the buffer to its last byte. The bytes
// past each line's NUL are garbage of the kinds that would prolong a field.
// A line as the passes take it, with its final LF, gives what its text gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layout.h"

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

// The general matcher on the text alone, in a buffer of its own size.
match_result general_match(const std::string &text, record_kind kind) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    field_span spans[line_record_fields];
    int count = match_item_record(copy.data(), kind, spans);
    return result_of(copy.data(), count, spans);
}

// The line-buffer matcher on the text at the start of a full buffer, the
// bytes past its NUL filled with garbage.
match_result line_match(const std::string &text, record_kind kind, std::mt19937 &random) {
    static const char garbage[] = "0123456789./ ,=XYSEa\t\n";
    char line[line_buffer_size];
    for (char &c : line)
        c = garbage[random() % (sizeof garbage - 1)];
    std::memcpy(line, text.data(), text.size());
    line[text.size()] = '\0';
    field_span spans[line_record_fields];
    int count = match_line_record(line, kind, spans);
    return result_of(line, count, spans);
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

std::string random_record(std::mt19937 &random) {
    static const char *const words[] = {"a", "c", "w0.2", "pad", "r0.8", "a,b,c", "x=1", "\x82\xa0"};
    std::string word = words[random() % (sizeof words / sizeof *words)];
    switch (random() % 3) {
    case 0:
        return "FLSH:X=" + random_coordinate(random) + ",Y=" + random_coordinate(random) + "," + word;
    case 1:
        return "LAND:X=" + random_coordinate(random) + ",Y=" + random_coordinate(random) + "," + word;
    default:
        return "LINE:XS=" + random_coordinate(random) + ",YS=" + random_coordinate(random) +
               ",XE=" + random_coordinate(random) + ",YE=" + random_coordinate(random) + "," + word;
    }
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
std::string to_full_length(std::string s, std::mt19937 &random) {
    const size_t longest = line_buffer_size - 1;
    if (s.size() > longest)
        return s.substr(0, longest);
    static const char fill[] = "0123456789.ab";
    while (s.size() < longest)
        s += fill[random() % (sizeof fill - 1)];
    return s;
}

// The text up to its first NUL, as read_line leaves a line.
std::string text_of(const std::string &s) {
    return s.substr(0, std::min(s.find('\0'), s.size()));
}

TEST(line_record_matching, agrees_with_the_general_matcher) {
    std::mt19937 random(20261220);
    const record_kind kinds[] = {record_flsh, record_land, record_line};
    int compared = 0;
    for (int round = 0; round < 30000; round++) {
        std::string s = random_record(random);
        if (round % 4 != 0)
            s = spoil(s, random);
        if (round % 16 == 1)
            s = to_full_length(s, random);
        if (s.size() > line_buffer_size - 1)
            s.resize(line_buffer_size - 1);
        s = text_of(s);
        for (record_kind kind : kinds) {
            match_result want = general_match(s, kind);
            ASSERT_EQ(line_match(s, kind, random), want) << "kind " << kind << " text \"" << s << "\"";
            compared++;
            // The passes take their lines with the final LF still in place.
            if (s.size() < line_buffer_size - 1) {
                ASSERT_EQ(line_match(s + "\n", kind, random), want)
                    << "kind " << kind << " text \"" << s << "\" and its LF";
            }
        }
        ASSERT_EQ(classify_line((s + "\n").c_str()), classify_line(s.c_str())) << "text \"" << s << "\"";
    }
    EXPECT_EQ(compared, 90000);
}

// Hand-picked lines where a short way could go wrong: a field or word that
// ends exactly at a word's edge or the buffer's end, whitespace at each seam.
TEST(line_record_matching, agrees_on_edge_lines) {
    std::mt19937 random(7);
    std::vector<std::string> lines = {
        "FLSH:X=1,Y=2,a", "FLSH:X=12345678,Y=12345678,abcdefgh", "FLSH:X=1234567,Y=1,a",
        "LINE:XS=1,YS=2,XE=3,YE=4,w", "LINE:XS=,YS=2,XE=3,YE=4,w", "FLSH:X=1,Y=2,",
        "FLSH:X=1,Y=2", "FLSH:X=1,Y=2, \t", "FLSH:X=1,Y=2 , a", "FLSH :X=1,Y=2,a",
        "FLSH:X =1,Y=2,a", "FLSH:X= 1,Y=2,a", "FLSH:X=1 ,Y=2,a", "LINE:X S=1,YS=2,XE=3,YE=4,w",
        "LINE:XS=1,YS=2,XE=3,YE=4\r,w", "LAND:X=1,Y=2,a\x01" "b c", "LAND:X=1,Y=2,\x80\xff",
        "FLSH:", "FLSH", "", "LINE:XS=1.2.3,YS=1/2,XE=.,YE=..,w", "FLSH:X=-1,Y=2,a",
    };
    // Lines of 1000 to 1023 bytes whose last field or word runs to their end.
    for (size_t n = 1000; n < line_buffer_size; n++) {
        lines.push_back("FLSH:X=1,Y=" + std::string(n - std::strlen("FLSH:X=1,Y=,a"), '7') + ",a");
        lines.push_back("FLSH:X=1,Y=2," + std::string(n - std::strlen("FLSH:X=1,Y=2,"), 'w'));
        lines.push_back("FLSH:X=" + std::string(n - std::strlen("FLSH:X="), '3'));
    }
    const record_kind kinds[] = {record_flsh, record_land, record_line};
    for (const std::string &s : lines) {
        ASSERT_LT(s.size(), static_cast<size_t>(line_buffer_size));
        for (record_kind kind : kinds)
            ASSERT_EQ(line_match(s, kind, random), general_match(s, kind))
                << "kind " << kind << " text \"" << s << "\"";
    }
}

} // namespace
