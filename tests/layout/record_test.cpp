// The record grammar: each line of a draw-item section taken by the line rule,
// sorted by the tag tests and, for an item record, scanned with its pattern.
#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace {

struct record_case {
    const char *text; // the whole text of one line of the section
    line_kind kind;
    int count;        // fields stored
    std::vector<std::string> fields;
};

std::vector<std::string> stored_fields(field_buffer *fields, int count) {
    std::vector<std::string> texts;
    for (int i = 0; i < count; i++)
        texts.push_back(fields[i]);
    return texts;
}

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
        line_kind kind = classify_line(line);
        EXPECT_EQ(kind, c.kind) << '"' << c.text << '"';
        if (kind == line_group_marker || kind == line_foreign)
            continue;
        pass_fields fields;
        clear_pass_fields(&fields);
        record_kind record = record_kind_of(kind);
        field_buffer *f = fields_of_kind(&fields, record);
        int count = scan_item_record(line, record, f);
        EXPECT_EQ(count, c.count) << c.text;
        EXPECT_EQ(stored_fields(f, count), c.fields) << c.text;
        // The fields it did not store keep the empty text they started with.
        for (int i = count; i < field_count_of_kind(record); i++)
            EXPECT_STREQ(f[i], "") << c.text << " field " << i;
    }
}

TEST(RecordGrammar, AFieldNotMatchedKeepsTheLatestTextOfItsKind) {
    pass_fields fields;
    clear_pass_fields(&fields);
    ASSERT_EQ(scan_item_record("FLSH:X=1,Y=2,a", record_flsh, fields.flsh), 3);
    ASSERT_EQ(scan_item_record("LAND:X=7,Y=8,q", record_land, fields.land), 3);
    ASSERT_EQ(scan_item_record("FLSH:X=5,Y=", record_flsh, fields.flsh), 1);
    EXPECT_EQ(stored_fields(fields.flsh, 3), (std::vector<std::string>{"5", "2", "a"}));
    // The LAND fields are their own; the FLSH record did not touch them.
    EXPECT_EQ(stored_fields(fields.land, 3), (std::vector<std::string>{"7", "8", "q"}));
    EXPECT_EQ(stored_fields(fields.line, 5), (std::vector<std::string>{"", "", "", "", ""}));
}

TEST(RecordGrammar, ALongestLineFitsItsFields) {
    // A record of 1022 characters: the coordinate run alone fills most of it.
    std::string x(1022 - std::string("FLSH:X=,Y=2,w").size(), '9');
    std::string text = "FLSH:X=" + x + ",Y=2,w";
    stream *layout = open_layout_bytes(text + "\r\n");
    char line[line_buffer_size];
    ASSERT_EQ(read_line(layout, line), 0);
    ASSERT_EQ(std::string(line), text);
    pass_fields fields;
    clear_pass_fields(&fields);
    ASSERT_EQ(scan_item_record(line, record_flsh, fields.flsh), 3);
    EXPECT_EQ(std::string(fields.flsh[0]), x);
    EXPECT_STREQ(fields.flsh[2], "w");
}

} // namespace
