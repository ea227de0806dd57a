// The first pass: the origin and the vetting of the draw-item section.
#include <gtest/gtest.h>

#include "layout_fixture.h"

namespace {

// One section and what find_origin must make of it. On a refusal (result -1), x and y hold the
// untouched value, since the caller's origin must then stay as it was.
struct origin_case {
    const char *shows;
    std::string section; // the bytes after the "[DrawItems]" line
    int result;
    float x, y;          // the origin on 0
};

// No coordinate can give this value, because a coordinate field takes no minus sign; finding it
// afterwards means nothing was stored.
const float untouched = -1.0f;

// The text of 1e-51: a double still holds it, but it lies below the smallest float (about
// 1.4e-45), so narrowing it gives 0.
std::string fifty_zeros_then_one() { return "0." + std::string(50, '0') + "1"; }

// Both minimums start at 10000 and only a smaller coordinate lowers them. A field left unmatched
// still counts with its kept value: after X=3,Y=2 the record X=1,Y=- lowers x to 1 and leaves y at
// 2, while a first LAND record without Y brings y down to 0.
TEST(find_origin, takes_the_smallest_of_each_axis_from_ten_thousand) {
    const origin_case cases[] = {
        {"an empty section keeps the start value", "", 0, 10000.0f, 10000.0f},
        {"group markers alone take no coordinate", "GROUP:A\r\nENDGR:\r\n", 0, 10000.0f, 10000.0f},
        {"only the end mark after the section line", "\x1A", 0, 10000.0f, 10000.0f},
        {"an axis without a smaller coordinate keeps 10000", "FLSH:X=12000,Y=5,a\r\n", 0,
         10000.0f, 5.0f},
        {"X from the XE of a LINE, Y from a FLSH",
         "LINE:XS=30,YS=40,XE=20,YE=50,w\r\nFLSH:X=25,Y=35,p\r\n", 0, 20.0f, 35.0f},
        {"the same in the other order",
         "FLSH:X=25,Y=35,p\r\nLINE:XS=30,YS=40,XE=20,YE=50,w\r\n", 0, 20.0f, 35.0f},
        {"LAND records count as well", "FLSH:X=5,Y=5,a\r\nLAND:X=3,Y=9,b\r\n", 0, 3.0f, 5.0f},
        {"a 0 anywhere makes that axis 0",
         "GROUP:A\r\nLAND:X=4,Y=3,a\r\nENDGR:\r\nGROUP:B\r\nLINE:XS=9,YS=9,XE=9,YE=0,w\r\n", 0,
         4.0f, 0.0f},
        {"the origin is the smallest X rounded to single precision", "FLSH:X=0.1,Y=1000.1,a\r\n",
         0, 0.100000001490116119384765625f, 1000.0999755859375f},
        {"a coordinate of hundreds of digits is huge and lowers nothing",
         "FLSH:X=" + std::string(400, '7') + ",Y=3,a\r\n", 0, 10000.0f, 3.0f},
        {"a Y too small for single precision gives 0",
         "FLSH:X=2,Y=" + fifty_zeros_then_one() + ",a\r\n", 0, 2.0f, 0.0f},
        {"an unmatched field of the first record of its kind reads as 0",
         "FLSH:X=3,Y=2,a\r\nLAND:X=4\r\n", 0, 3.0f, 0.0f},
        {"an unmatched field keeps the text of the latest record of its kind",
         "FLSH:X=3,Y=2,a\r\nFLSH:X=1,Y=-\r\n", 0, 1.0f, 2.0f},
        {"an empty line after the last record refuses the section", "FLSH:X=1,Y=2,a\r\n\r\n", -1,
         untouched, untouched},
        {"any foreign line refuses it, wherever it stands",
         "FLSH:X=1,Y=2,a\r\n[Board]\r\nFLSH:X=0,Y=0,a\r\n", -1, untouched, untouched},
        {"a second section line is foreign", "[DrawItems]\r\n", -1, untouched, untouched},
        {"a piece of a long record is foreign unless it begins with a tag",
         "FLSH:X=1,Y=2," + std::string(1200, 'a') + "\r\n", -1, untouched, untouched},
    };
    for (const origin_case &c : cases) {
        // The line before the section makes the seek pass over something first; find_origin then
        // starts right after the section line.
        stream *layout = open_layout_bytes("[Board]\r\n[DrawItems]\r\n" + c.section);
        ASSERT_NE(layout, nullptr);
        ASSERT_EQ(seek_draw_items(layout), 0) << c.shows;
        origin at = {untouched, untouched};
        EXPECT_EQ(find_origin(layout, &at), c.result) << c.shows;
        // Exact comparison is meant: the expected values are the floats nearest to the decimal
        // text, such as 1000.0999755859375 for 1000.1.
        EXPECT_EQ(at.x, c.x) << c.shows;
        EXPECT_EQ(at.y, c.y) << c.shows;
    }
}

// The last record has no line end, so it must be taken as a line and the end of the file still
// count as success.
TEST(find_origin, reads_the_section_to_the_end_of_the_file) {
    stream *layout = open_layout_bytes("[DrawItems]\r\nFLSH:X=1,Y=2,a\r\nLAND:X=3,Y=4,b");
    ASSERT_EQ(seek_draw_items(layout), 0);
    origin at;
    ASSERT_EQ(find_origin(layout, &at), 0);
    EXPECT_TRUE(stream_eof(layout));
    char line[line_buffer_size];
    EXPECT_EQ(read_line(layout, line), -1);
}

} // namespace
