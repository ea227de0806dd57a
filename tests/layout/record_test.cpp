// The record grammar: each line of a draw-item section taken by the line rule,
// sorted by the tag tests and, for an item record, matched with its pattern,
// as the passes match it: taken into the line buffer, and where it stands in
// the stream's buffer; the usual records by the second pass's fast path as
// well, which must keep what the reference way keeps.
#include <gtest/gtest.h>

#include <random>

#include "coordinate.h"
#include "layout_fixture.h"

namespace {

struct record_case {
    const char *text; // the whole text of one line of the section
    line_kind kind;
    int count; // fields stored
    std::vector<std::string> fields;
    bool usual; // the fast path takes it
};

TEST(record_grammar, each_line_of_the_section_gives_its_kind_and_fields) {
    const record_case cases[] = {
        {"FLSH:X=10.5,Y=20,a", line_item_record, 3, {"10.5", "20", "a"}, true},
        {"LINE:XS=0,YS=0,XE=12.7,YE=3,w0.2", line_item_record, 5, {"0", "0", "12.7", "3", "w0.2"}, true},
        // whitespace may stand before every fixed character; the b is not examined
        {"FLSH: X =10.5 , Y =20 , a b", line_item_record, 3, {"10.5", "20", "a"}, false},
        // ... also between the letters of a field name
        {"LINE:X S=1,Y S=2,X E=3,Y E=4,w", line_item_record, 5, {"1", "2", "3", "4", "w"}, false},
        // a coordinate field takes '.', '/' and digits, whatever they spell
        {"FLSH:X=1/2,Y=3..4,pad", line_item_record, 3, {"1/2", "3..4", "pad"}, true},
        // commas belong to the attribute word
        {"LAND:X=12,Y=5,a,b,c", line_item_record, 3, {"12", "5", "a,b,c"}, true},
        // what follows the word's blank is not examined
        {"LAND:X=12,Y=5,a b", line_item_record, 3, {"12", "5", "a"}, true},
        // a coordinate field skips no whitespace
        {"FLSH:X= 10,Y=20,a", line_item_record, 0, {}, false},
        {"FLSH:X=-5,Y=20,a", line_item_record, 0, {}, false},
        {"FLSH:X=1e3,Y=2,a", line_item_record, 1, {"1"}, false},
        {"LAND:X=1,Y=2,", line_item_record, 2, {"1", "2"}, false},
        {"LAND:X=1,Y=2", line_item_record, 2, {"1", "2"}, false},
        {"FLSH:", line_item_record, 0, {}, false},
        {"LINE:X=1,Y=2,a", line_item_record, 0, {}, false},
        // the attribute word skips whitespace first; tab, VT and FF are whitespace
        {"LAND:X=1,Y=2,\t\v\fw", line_item_record, 3, {"1", "2", "w"}, false},
        // bytes 0x80 to 0xFF are ordinary characters of the word, never whitespace
        {"FLSH:X=1,Y=2,\x83\x70\xA0\x85x", line_item_record, 3, {"1", "2", "\x83\x70\xA0\x85x"}, true},
        {"FLSH:X=1,Y=2,a=b\tc", line_item_record, 3, {"1", "2", "a=b"}, true},
        // other control bytes belong to the word; the fast path leaves them
        {"FLSH:X=1,Y=2,a\x01" "b", line_item_record, 3, {"1", "2", "a\x01" "b"}, false},
        {"FLSH:X=1\xA0,Y=2,a", line_item_record, 1, {"1"}, false},
        {"GROUP:U1", line_group_marker, 0, {}, false},
        {"ENDGR:", line_group_marker, 0, {}, false},
        {"GROUPS", line_foreign, 0, {}, false},
        {"flsh:X=1,Y=2,a", line_foreign, 0, {}, false},
        {" FLSH:X=1,Y=2,a", line_foreign, 0, {}, false},
        {"", line_foreign, 0, {}, false},
    };
    for (const record_case &c : cases) {
        stream *layout = open_layout_bytes(std::string(c.text) + "\r\n");
        ASSERT_NE(layout, nullptr);
        char line[line_buffer_size];
        ASSERT_EQ(read_line(layout, line), 0) << c.text;
        EXPECT_EQ(classify_line(line).kind, c.kind) << '"' << c.text << '"';
        pass_line buffer;
        for (int way = 0; way < 2; way++) {
            SCOPED_TRACE(way == 0 ? "taken into the line buffer" : "where it stands");
            padded_text text = way == 0 ? taken_line(c.text, &buffer) : line_in_place(c.text, "\r\n", &buffer);
            matched_record m;
            match_line(text, &m);
            EXPECT_EQ(m.kind, c.kind) << '"' << c.text << '"';
            EXPECT_EQ(matched_fields(m), c.fields) << c.text;
            if (m.kind == line_item_record) {
                EXPECT_EQ(m.stored, c.count) << c.text;
            }
            fast_path_outcome fast = fast_path_on(text);
            EXPECT_EQ(fast != fast_path_outcome::left_alone, c.usual) << c.text;
            EXPECT_NE(fast, fast_path_outcome::differs) << c.text;
        }
    }
}

// Each pass keeps, per record kind, what the latest record of that kind gave
// for each field; a field a record leaves unmatched keeps it.
TEST(record_grammar, a_field_not_matched_keeps_the_latest_of_its_kind) {
    kept_fields kept[record_kind_count];
    clear_kept_fields(kept);
    pass_line line;
    for (const char *text : {"FLSH:X=1,Y=2,a", "LAND:X=7,Y=8,q", "FLSH:X=5,Y="}) {
        matched_record m;
        match_taken_line(text, &line, &m);
        keep_matched_fields(m, &kept[m.record]);
    }
    const kept_fields &flsh = kept[record_flsh];
    EXPECT_EQ(flsh.coordinates[0], 5.0);
    EXPECT_EQ(flsh.coordinates[1], 2.0);
    EXPECT_STREQ(flsh.word, "a");
    // The LAND fields are their own; the FLSH record did not touch them.
    const kept_fields &land = kept[record_land];
    EXPECT_EQ(land.coordinates[0], 7.0);
    EXPECT_EQ(land.coordinates[1], 8.0);
    EXPECT_STREQ(land.word, "q");
    // A kind no record has matched yet holds what the empty text gives.
    const kept_fields &lines = kept[record_line];
    for (double c : lines.coordinates)
        EXPECT_EQ(c, 0.0);
    EXPECT_EQ(lines.word_length, 0u);
}

// A record of each kind cut after every character, after a whole one: every
// field the cut record matched is its own, every later one the whole
// record's.
TEST(record_grammar, a_record_cut_anywhere_keeps_the_whole_records_fields_after_the_cut) {
    struct pair_case {
        const char *whole;
        const char *cut_from;
        std::vector<double> whole_coordinates;
        std::vector<double> cut_coordinates;
        const char *whole_word;
        const char *cut_word;
    };
    const pair_case cases[] = {
        {"FLSH:X=11,Y=12,fa", "FLSH:X=51,Y=52,fz", {11, 12}, {51, 52}, "fa", "fz"},
        {"LAND:X=21,Y=22,lb", "LAND:X=61,Y=62,ly", {21, 22}, {61, 62}, "lb", "ly"},
        {"LINE:XS=31,YS=32,XE=33,YE=34,wc", "LINE:XS=71,YS=72,XE=73,YE=74,wx", {31, 32, 33, 34},
         {71, 72, 73, 74}, "wc", "wx"},
    };
    for (const pair_case &c : cases) {
        std::string cut_from = c.cut_from;
        for (size_t length = 5; length <= cut_from.size(); length++) {
            std::string cut = cut_from.substr(0, length);
            kept_fields kept[record_kind_count];
            clear_kept_fields(kept);
            pass_line line;
            matched_record m;
            match_taken_line(c.whole, &line, &m);
            keep_matched_fields(m, &kept[m.record]);
            match_taken_line(cut, &line, &m);
            ASSERT_EQ(m.kind, line_item_record) << cut;
            keep_matched_fields(m, &kept[m.record]);
            const kept_fields &k = kept[m.record];
            int coordinates = static_cast<int>(c.whole_coordinates.size());
            for (int i = 0; i < coordinates; i++) {
                // A field the cut record matched is its own (cut digits and
                // all), every later one the whole record's.
                double expected = i < m.stored ? std::stod(std::string(m.spans[i].text, m.spans[i].length))
                                               : c.whole_coordinates[static_cast<size_t>(i)];
                EXPECT_EQ(k.coordinates[i], expected) << cut << " field " << i;
            }
            // The cut record's own digits reach the fields it matched whole.
            if (cut == cut_from) {
                for (int i = 0; i < coordinates; i++)
                    EXPECT_EQ(k.coordinates[i], c.cut_coordinates[static_cast<size_t>(i)]);
            }
            std::string word = m.stored > coordinates
                                   ? std::string(m.spans[coordinates].text, m.spans[coordinates].length)
                                   : c.whole_word;
            EXPECT_EQ(std::string(k.word), word) << cut;
            if (cut == cut_from) {
                EXPECT_STREQ(k.word, c.cut_word);
            }
        }
    }
}

// Every byte value after a coordinate's first digit: the field goes on
// exactly over the characters of the set ".-0123456789" (the range from '.'
// to '0', then the digits), whichever way the line is taken.
TEST(record_grammar, a_coordinate_field_takes_exactly_its_characters) {
    for (int byte = 1; byte < 256; byte++) {
        if (byte == '\n' || byte == '\r')
            continue; // they end the line
        char c = static_cast<char>(byte);
        bool in_set = (c >= '.' && c <= '0') || (c >= '0' && c <= '9');
        std::string text = std::string("FLSH:X=1") + c + "2,Y=3,w";
        pass_line line;
        for (int way = 0; way < 2; way++) {
            matched_record m;
            if (way == 0)
                match_taken_line(text, &line, &m);
            else
                match_line_in_place(text, "\r\n", &line, &m);
            ASSERT_GE(m.stored, 1) << byte;
            EXPECT_EQ(std::string(m.spans[0].text, m.spans[0].length),
                      in_set ? std::string("1") + c + "2" : std::string("1"))
                << byte;
        }
    }
}

TEST(record_grammar, a_longest_line_fits_its_fields) {
    // A record of 1022 characters: the coordinate run alone fills most of it.
    std::string x(1022 - std::string("FLSH:X=,Y=2,w").size(), '9');
    std::string text = "FLSH:X=" + x + ",Y=2,w";
    stream *layout = open_layout_bytes(text + "\r\n");
    char line[line_buffer_size];
    ASSERT_EQ(read_line(layout, line), 0);
    ASSERT_EQ(std::string(line), text);
    pass_line buffer;
    matched_record m;
    match_taken_line(line, &buffer, &m);
    ASSERT_EQ(m.stored, 3);
    EXPECT_EQ(matched_fields(m), (std::vector<std::string>{x, "2", "w"}));
}

} // namespace
