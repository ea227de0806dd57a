// The record grammar: each line of a draw-item section taken by the line rule,
// sorted by the tag tests and, for an item record, matched with its pattern,
// as the passes match it: taken into the line buffer, and where it stands in
// the stream's buffer.
#include <gtest/gtest.h>

#include <random>

#include "coordinate.h"
#include "layout_fixture.h"

namespace {

struct record_case {
    const char *text; // the whole text of one line of the section
    line_kind kind;
    int count;        // fields stored
    std::vector<std::string> fields;
};

TEST(RecordGrammar, EachLineOfTheSectionGivesItsKindAndFields) {
    const record_case cases[] = {
        {"FLSH:X=10.5,Y=20,a", line_flsh_record, 3, {"10.5", "20", "a"}},
        {"LINE:XS=0,YS=0,XE=12.7,YE=3,w0.2", line_line_record, 5, {"0", "0", "12.7", "3", "w0.2"}},
        // whitespace may stand before every fixed character; the b is not examined
        {"FLSH: X =10.5 , Y =20 , a b", line_flsh_record, 3, {"10.5", "20", "a"}},
        // ... also between the letters of a field name
        {"LINE:X S=1,Y S=2,X E=3,Y E=4,w", line_line_record, 5, {"1", "2", "3", "4", "w"}},
        // a coordinate field takes '.', '/' and digits, whatever they spell
        {"FLSH:X=1/2,Y=3..4,pad", line_flsh_record, 3, {"1/2", "3..4", "pad"}},
        // commas belong to the attribute word
        {"LAND:X=12,Y=5,a,b,c", line_land_record, 3, {"12", "5", "a,b,c"}},
        // a coordinate field skips no whitespace
        {"FLSH:X= 10,Y=20,a", line_flsh_record, 0, {}},
        {"FLSH:X=-5,Y=20,a", line_flsh_record, 0, {}},
        {"FLSH:X=1e3,Y=2,a", line_flsh_record, 1, {"1"}},
        {"LAND:X=1,Y=2,", line_land_record, 2, {"1", "2"}},
        {"LAND:X=1,Y=2", line_land_record, 2, {"1", "2"}},
        {"FLSH:", line_flsh_record, 0, {}},
        {"LINE:X=1,Y=2,a", line_line_record, 0, {}},
        // the attribute word skips whitespace first; tab, VT and FF are whitespace
        {"LAND:X=1,Y=2,\t\v\fw", line_land_record, 3, {"1", "2", "w"}},
        // bytes 0x80 to 0xFF are ordinary characters of the word, never whitespace
        {"FLSH:X=1,Y=2,\x83\x70\xA0\x85x", line_flsh_record, 3, {"1", "2", "\x83\x70\xA0\x85x"}},
        {"FLSH:X=1,Y=2,a=b\tc", line_flsh_record, 3, {"1", "2", "a=b"}},
        {"FLSH:X=1\xA0,Y=2,a", line_flsh_record, 1, {"1"}},
        {"GROUP:U1", line_group_marker, 0, {}},
        {"ENDGR:", line_group_marker, 0, {}},
        {"GROUPS", line_foreign, 0, {}},
        {"flsh:X=1,Y=2,a", line_foreign, 0, {}},
        {" FLSH:X=1,Y=2,a", line_foreign, 0, {}},
        {"", line_foreign, 0, {}},
    };
    for (const record_case &c : cases) {
        stream *layout = open_layout_bytes(std::string(c.text) + "\r\n");
        ASSERT_NE(layout, nullptr);
        char line[line_buffer_size];
        ASSERT_EQ(read_line(layout, line), 0) << c.text;
        EXPECT_EQ(classify_line(line), c.kind) << '"' << c.text << '"';
        pass_line buffer;
        for (int way = 0; way < 2; way++) {
            pass_record record;
            if (way == 0)
                match_taken_line(c.text, &buffer, &record);
            else
                match_line_in_place(c.text, "\r\n", &buffer, &record);
            SCOPED_TRACE(way == 0 ? "taken into the line buffer" : "where it stands");
            EXPECT_EQ(record.kind, c.kind) << '"' << c.text << '"';
            if (record.kind == line_group_marker || record.kind == line_foreign)
                continue;
            EXPECT_EQ(record.stored, c.count) << c.text;
            EXPECT_EQ(matched_fields(record), c.fields) << c.text;
        }
    }
}

// Each pass keeps, per record kind, what the latest record of that kind gave
// for each field; a field a record leaves unmatched keeps it.
TEST(RecordGrammar, AFieldNotMatchedKeepsTheLatestOfItsKind) {
    pass_kept_fields kept;
    clear_kept_fields(&kept);
    pass_line line;
    auto read = [](const field_span &field, int) { return parse_coordinate_field(field); };
    for (const char *text : {"FLSH:X=1,Y=2,a", "LAND:X=7,Y=8,q", "FLSH:X=5,Y="}) {
        pass_record record;
        match_taken_line(text, &line, &record);
        keep_item_record<true>(record, &kept, read);
    }
    const kept_fields &flsh = kept.kinds[record_flsh];
    EXPECT_EQ(flsh.coordinates[0], 5.0);
    EXPECT_EQ(flsh.coordinates[1], 2.0);
    EXPECT_STREQ(flsh.word, "a");
    // The LAND fields are their own; the FLSH record did not touch them.
    const kept_fields &land = kept.kinds[record_land];
    EXPECT_EQ(land.coordinates[0], 7.0);
    EXPECT_EQ(land.coordinates[1], 8.0);
    EXPECT_STREQ(land.word, "q");
    const kept_fields &lines = kept.kinds[record_line];
    for (double c : lines.coordinates)
        EXPECT_EQ(c, 0.0);
    EXPECT_EQ(lines.word_length, 0u);
    // A pass that writes nothing keeps no word.
    pass_record record;
    match_taken_line("LAND:X=3,Y=4,z", &line, &record);
    keep_item_record<false>(record, &kept, read);
    EXPECT_EQ(land.coordinates[0], 3.0);
    EXPECT_STREQ(land.word, "q");
}

// Records of every kind cut after every field, in a random order: the kept
// fields, and the fields read with their places, are what reading the
// stored fields one by one in pattern order gives.
TEST(RecordGrammar, KeptFieldsAreTheStoredFieldsInPatternOrder) {
    const char *const whole[] = {"FLSH:X=11,Y=12,fa", "LAND:X=21,Y=22,lb", "LINE:XS=31,YS=32,XE=33,YE=34,wc"};
    std::mt19937 random(7);
    for (bool keep_words : {true, false}) {
        pass_kept_fields kept;
        clear_kept_fields(&kept);
        pass_kept_fields model;
        clear_kept_fields(&model);
        pass_line line;
        for (int round = 0; round < 300; round++) {
            std::string text = whole[random() % 3];
            text.resize(5 + random() % (text.size() - 4));
            pass_record record;
            match_taken_line(text, &line, &record);
            record_kind kind = record_kind_of(record.kind);
            int coordinates = field_count_of_kind(kind) - 1;
            std::vector<int> places;
            auto read = [&](const field_span &field, int i) {
                places.push_back(i);
                return parse_coordinate_field(field) + 100 * round;
            };
            if (keep_words)
                keep_item_record<true>(record, &kept, read);
            else
                keep_item_record<false>(record, &kept, read);
            kept_fields &m = model.kinds[kind];
            std::vector<int> expected_places;
            for (int i = 0; i < record.stored && i < coordinates; i++) {
                expected_places.push_back(i);
                m.coordinates[i] = parse_coordinate_field(record.spans[i]) + 100 * round;
            }
            if (keep_words && record.stored > coordinates)
                keep_word(&m, record.spans[coordinates]);
            ASSERT_EQ(places, expected_places) << text;
            for (int k = 0; k < 3; k++) {
                for (int i = 0; i < line_record_fields - 1; i++)
                    ASSERT_EQ(kept.kinds[k].coordinates[i], model.kinds[k].coordinates[i]) << text;
                ASSERT_STREQ(kept.kinds[k].word, model.kinds[k].word) << text;
                ASSERT_EQ(kept.kinds[k].word_length, model.kinds[k].word_length) << text;
            }
        }
    }
}

// Every byte value after a coordinate's first digit: the field goes on
// exactly over the characters of the set ".-0123456789" (the range from '.'
// to '0', then the digits), whichever way the line is taken.
TEST(RecordGrammar, ACoordinateFieldTakesExactlyItsCharacters) {
    for (int byte = 1; byte < 256; byte++) {
        if (byte == '\n' || byte == '\r')
            continue; // they end the line
        char c = static_cast<char>(byte);
        bool in_set = (c >= '.' && c <= '0') || (c >= '0' && c <= '9');
        std::string text = std::string("FLSH:X=1") + c + "2,Y=3,w";
        pass_line line;
        for (int way = 0; way < 2; way++) {
            pass_record record;
            if (way == 0)
                match_taken_line(text, &line, &record);
            else
                match_line_in_place(text, "\r\n", &line, &record);
            ASSERT_GE(record.stored, 1) << byte;
            EXPECT_EQ(std::string(record.spans[0].text, record.spans[0].length),
                      in_set ? std::string("1") + c + "2" : std::string("1"))
                << byte;
        }
    }
}

TEST(RecordGrammar, ALongestLineFitsItsFields) {
    // A record of 1022 characters: the coordinate run alone fills most of it.
    std::string x(1022 - std::string("FLSH:X=,Y=2,w").size(), '9');
    std::string text = "FLSH:X=" + x + ",Y=2,w";
    stream *layout = open_layout_bytes(text + "\r\n");
    char line[line_buffer_size];
    ASSERT_EQ(read_line(layout, line), 0);
    ASSERT_EQ(std::string(line), text);
    pass_line buffer;
    pass_record record;
    match_taken_line(line, &buffer, &record);
    ASSERT_EQ(record.stored, 3);
    EXPECT_EQ(matched_fields(record), (std::vector<std::string>{x, "2", "w"}));
}

} // namespace
