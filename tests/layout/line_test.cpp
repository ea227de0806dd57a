// The line rule, the tag tests and the search for the draw-item section.
#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace {

// Checks how a layout's bytes become lines, how a line's first characters decide its kind, and
// where the search for the draw-item section leaves the stream. Each test but the last walks a
// table of cases. Those on streams open the case's bytes as an in-memory file and drain what is
// left with all_lines, so they compare the stream's position as well as return values. The tag
// cases call classify_line on plain text and need no stream.
struct line_rule_case {
    const char *shows;
    // A std::string, so that a case can hold a NUL. Such cases pass their length (22 or 6),
    // because a bare literal would be cut at its first NUL.
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(line_rule, takes_each_line_with_the_text_rules_and_the_line_buffer) {
    const std::string long_line(1500, 'x');
    // Exactly fills one read, so the LF is left for the next read, which gives an empty line.
    const std::string line_1023(1023, 'y');
    const line_rule_case cases[] = {
        {"CR LF and a lone LF both end a line", "A\r\nB\nC\r\n", {"A", "B", "C"}},
        {"a CR anywhere is dropped", std::string("A\rB\r\n"), {"AB"}},
        {"the last line without a line end is taken whole", "A\r\nFLSH:X=1,Y=2,ab",
         {"A", "FLSH:X=1,Y=2,ab"}},
        {"a NUL ends the text; the rest of that read is lost",
         std::string("FLSH:X=1,Y=2,a\0zz\r\nB\r\n", 22), {"FLSH:X=1,Y=2,a", "B"}},
        {"a line that begins with a NUL has an empty text", std::string("\0abc\r\n", 6), {""}},
        {"an empty line and a line of blanks are lines", "\r\n  \r\n", {"", "  "}},
        {"1500 characters come as 1023 and then 477", long_line + "\r\n",
         {std::string(1023, 'x'), std::string(477, 'x')}},
        {"1023 characters and a LF come as that line and an empty one", line_1023 + "\n",
         {line_1023, ""}},
        {"a line cut short by the end mark keeps its characters", "A\r\nB\x1A", {"A", "B"}},
        {"an empty file has no line", "", {}},
    };
    for (const line_rule_case &c : cases) {
        stream *layout = open_layout_bytes(c.bytes);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(all_lines(layout), c.lines) << c.shows;
        // The loop in all_lines stops on any nonzero result, so this confirms that it stopped at
        // the end of the text. The end mark \x1A counts as that end too.
        EXPECT_TRUE(stream_eof(layout)) << c.shows;
    }
}

struct tag_case {
    const char *text;
    line_kind kind;
    record_kind record; // for an item record
};

TEST(tag_tests, sort_lines_by_their_first_characters) {
    // One past the last record kind, a filler for rows whose record is not compared.
    const record_kind none = record_kind_count;
    const tag_case cases[] = {
        {"GROUP:U1", line_group_marker, none},
        {"GROUP:", line_group_marker, none},
        {"ENDGR:", line_group_marker, none},
        {"ENDGR:anything at all", line_group_marker, none},
        {"FLSH:", line_item_record, record_flsh},
        {"FLSH:X=1,Y=2,a", line_item_record, record_flsh},
        {"LAND:garbage", line_item_record, record_land},
        {"LINE:X=1,Y=2,a", line_item_record, record_line},
        {"GROUPS", line_foreign, none},
        {"GROUP", line_foreign, none},
        {"flsh:X=1,Y=2,a", line_foreign, none},
        {" FLSH:X=1,Y=2,a", line_foreign, none},
        {"FLSH X=1", line_foreign, none},
        {"[DrawItems]", line_foreign, none},
        {"[Board]", line_foreign, none},
        {"", line_foreign, none},
        {"   ", line_foreign, none},
    };
    for (const tag_case &c : cases) {
        line_class got = classify_line(c.text);
        EXPECT_EQ(got.kind, c.kind) << '"' << c.text << '"';
        // The record is compared for item records alone; for other kinds the test requires nothing
        // of it.
        if (c.kind == line_item_record) {
            EXPECT_EQ(got.record, c.record) << '"' << c.text << '"';
        }
    }
}

struct section_case {
    const char *shows;
    std::string bytes;
    int result;
    // Empty where the search fails, since it has by then read every line.
    std::vector<std::string> after; // the lines left after the search
};

TEST(seek_draw_items, stops_after_the_first_line_beginning_with_the_section_name) {
    const section_case cases[] = {
        {"lines before the section are passed over, records included",
         "[Board]\r\nFLSH:X=1,Y=2,a\r\n[DrawItems]\r\nGROUP:A\r\n", 0, {"GROUP:A"}},
        {"text after the 11 characters is not examined", "[DrawItems]X\r\nB\r\n", 0, {"B"}},
        {"a blank and more after the name", "[DrawItems] 12\r\nB\r\n", 0, {"B"}},
        {"[DrawItemsX] differs in the 11th character", "[DrawItemsX]\r\nB\r\n", -1, {}},
        {"the comparison is case-sensitive", "[drawitems]\r\n", -1, {}},
        {"a blank before the name", " [DrawItems]\r\n", -1, {}},
        {"only the first such line counts", "[DrawItems]\r\n[DrawItems]\r\n", 0, {"[DrawItems]"}},
        {"the name as the last line, without a line end, opens an empty section",
         "A\r\n[DrawItems]", 0, {}},
        {"a file without the name", "[Board]\r\nGROUP:A\r\n", -1, {}},
        {"an empty file", "", -1, {}},
        {"the end mark ends the search like the end of the file", "A\r\n\x1A", -1, {}},
    };
    for (const section_case &c : cases) {
        stream *layout = open_layout_bytes(c.bytes);
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(seek_draw_items(layout), c.result) << c.shows;
        // Shows that a successful search consumes the section line itself and nothing after it:
        // "[DrawItems]X", then "B", leaves just "B".
        EXPECT_EQ(all_lines(layout), c.after) << c.shows;
    }
}

TEST(seek_draw_items, finds_the_same_line_again_after_a_rewind) {
    stream *layout = open_layout_bytes("[Board]\r\n[DrawItems]\r\nGROUP:A\r\nENDGR:\r\n");
    ASSERT_EQ(seek_draw_items(layout), 0);
    // Reads to the end first, so that the rewind has to undo the end-of-file state as well as the
    // position before the second search can succeed.
    all_lines(layout);
    stream_rewind(layout);
    ASSERT_EQ(seek_draw_items(layout), 0);
    EXPECT_EQ(all_lines(layout), (std::vector<std::string>{"GROUP:A", "ENDGR:"}));
}

} // namespace
