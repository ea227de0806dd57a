// The second pass: the item lines of one part, relative to the origin.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "layout.h"
#include "library.h"
#include "memory_files.h"
#include "stream.h"

namespace {

struct pass_result {
    int result;
    std::string library; // the bytes of the library file
};

// Runs the pass over a draw-item section (the bytes after "[DrawItems]")
// into a new library file.
pass_result write_section(const std::string &section, origin at) {
    memory_files_reset();
    stream_setup(&memory_file_ops);
    memory_file_put("layout.pcb", "[Board]\r\nName=t\r\n[DrawItems]\r\n" + section);
    stream *layout = stream_open("layout.pcb", "r");
    stream *library = stream_open("parts.lib", "w");
    EXPECT_NE(layout, nullptr);
    EXPECT_NE(library, nullptr);
    EXPECT_EQ(seek_draw_items(layout), 0);
    int result = write_part_items(layout, library, &at);
    stream_close(layout);
    stream_close(library);
    return {result, memory_file_get("parts.lib")};
}

struct part_case {
    const char *shows;
    std::string section;
    origin at;
    int result;
    std::string library;
};

TEST(WritePartItems, WritesOneItemLinePerRecordRelativeToTheOrigin) {
    const part_case cases[] = {
        {"the five-line example", 
         "GROUP:G1\r\nFLSH:X=10.5,Y=20,a\r\nLAND:X=12.5,Y=15,b\r\n"
         "LINE:XS=10.5,YS=15,XE=12.5,YE=20,c\r\nENDGR:\r\n",
         {10.5f, 15.0f}, 0,
         "FLSH:X=0.000,Y=5.000,a\r\nLAND:X=2.000,Y=0.000,b\r\n"
         "LINE:XS=0.000,YS=0.000,XE=2.000,YE=5.000,c\r\n"},
        {"an empty section writes nothing", "", {10000.0f, 10000.0f}, 0, ""},
        {"group markers write nothing; all groups land in one flat part",
         "GROUP:A x\r\nFLSH:X=1,Y=1,a\r\nENDGR:junk\r\nGROUP:B\r\nLAND:X=2,Y=3,b\r\nENDGR:\r\n",
         {1.0f, 1.0f}, 0, "FLSH:X=0.000,Y=0.000,a\r\nLAND:X=1.000,Y=2.000,b\r\n"},
        {"the single-precision origin shows: 0.1 gives 0.000, 0.2 gives 0.100, 0.1005 gives 0.000",
         "FLSH:X=0.1,Y=0,a\r\nFLSH:X=0.2,Y=0,a\r\nFLSH:X=0.1005,Y=0,a\r\n", {0.1f, 0.0f}, 0,
         "FLSH:X=0.000,Y=0.000,a\r\nFLSH:X=0.100,Y=0.000,a\r\nFLSH:X=0.000,Y=0.000,a\r\n"},
        {"with the smallest X 1000.1 an X of 1000.6005 gives 0.501",
         "LAND:X=1000.6005,Y=0,p\r\n", {1000.1f, 0.0f}, 0, "LAND:X=0.501,Y=0.000,p\r\n"},
        {"an axis left at 10000 shifts by exactly 10000", "FLSH:X=12000,Y=5,a\r\n",
         {10000.0f, 5.0f}, 0, "FLSH:X=2000.000,Y=0.000,a\r\n"},
        {"the attribute word byte for byte; what follows its blank is dropped",
         "LAND:X=12,Y=5,a,b=c\x83\x70 more words\r\n", {12.0f, 5.0f}, 0,
         "LAND:X=0.000,Y=0.000,a,b=c\x83\x70\r\n"},
        {"odd coordinate texts are written as the numbers read from them",
         "FLSH:X=1/2,Y=1.2.3,a\r\n", {0.0f, 0.0f}, 0, "FLSH:X=1.000,Y=1.200,a\r\n"},
        {"a record with no attribute word writes none",
         "LAND:X=3,Y=4,\r\n", {0.0f, 0.0f}, 0, "LAND:X=3.000,Y=4.000,\r\n"},
        {"unmatched fields read as 0 in the first record of their kind",
         "LINE:XS=5\r\n", {0.0f, 0.0f}, 0, "LINE:XS=5.000,YS=0.000,XE=0.000,YE=0.000,\r\n"},
        {"unmatched fields keep the text of the latest record of their kind",
         "FLSH:X=1,Y=2,a\r\nLAND:X=7,Y=8,q\r\nFLSH:X=3\r\n", {0.0f, 0.0f}, 0,
         "FLSH:X=1.000,Y=2.000,a\r\nLAND:X=7.000,Y=8.000,q\r\nFLSH:X=3.000,Y=2.000,a\r\n"},
        {"a foreign line stops the pass after the lines before it",
         "FLSH:X=1,Y=2,a\r\n\r\nFLSH:X=3,Y=4,b\r\n", {0.0f, 0.0f}, -1, "FLSH:X=1.000,Y=2.000,a\r\n"},
        {"the last line without a line end keeps its word",
         "FLSH:X=1,Y=2,ab", {1.0f, 2.0f}, 0, "FLSH:X=0.000,Y=0.000,ab\r\n"},
    };
    for (const part_case &c : cases) {
        pass_result r = write_section(c.section, c.at);
        EXPECT_EQ(r.result, c.result) << c.shows;
        EXPECT_EQ(r.library, c.library) << c.shows;
    }
}

} // namespace
