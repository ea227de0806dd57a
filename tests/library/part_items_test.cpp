// The second pass: the item lines of one part, relative to the origin, formed
// in the library stream's buffer, or through stream_write where the stream
// writes by other rules (a device, one byte at a time).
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

const std::string part_head = "[Libraries]\r\nGROUP:T\r\n";

// Runs the pass over a draw-item section (the bytes after "[DrawItems]")
// into a new library file, a regular one or a device; the item lines it
// wrote.
pass_result write_section(const std::string &section, origin at, bool device = false) {
    memory_files_reset();
    stream_setup(&memory_file_ops);
    memory_file_put("layout.pcb", "[Board]\r\nName=t\r\n[DrawItems]\r\n" + section);
    if (device)
        memory_file_make_char_device("parts.lib");
    stream *layout = stream_open("layout.pcb", "r");
    library_file library;
    EXPECT_NE(layout, nullptr);
    EXPECT_EQ(library_open(&library, "parts.lib", false, nullptr), 0);
    EXPECT_EQ(seek_draw_items(layout), 0);
    EXPECT_EQ(library_begin(&library, "T"), 0);
    int result = write_part_items(layout, &library, &at);
    stream_close(layout);
    stream_flush(library.file);
    std::string written = memory_file_get("parts.lib");
    library_abandon(&library);
    EXPECT_EQ(written.compare(0, part_head.size(), part_head), 0) << written;
    return {result, written.substr(std::min(written.size(), part_head.size()))};
}

struct part_case {
    const char *shows;
    std::string section;
    origin at;
    int result;
    std::string library;
};

TEST(write_part_items, writes_one_item_line_per_record_relative_to_the_origin) {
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
        for (bool device : {false, true}) {
            pass_result r = write_section(c.section, c.at, device);
            EXPECT_EQ(r.result, c.result) << c.shows << (device ? ", to a device" : "");
            EXPECT_EQ(r.library, c.library) << c.shows << (device ? ", to a device" : "");
        }
    }
}

// Words of every length up to the longest a record line holds (1022
// characters, the fixed ones and the coordinates counted), some of them
// longer than the stream's transfers: each item line holds its word whole,
// in order, and nothing else.
TEST(write_part_items, writes_words_of_every_length_whole) {
    std::string section, expected;
    for (size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 100u, 1000u - 26u, 1022u - 25u}) {
        std::string word;
        for (size_t i = 0; i < length; i++)
            word += static_cast<char>('a' + i % 26);
        section += "LINE:XS=1,YS=2,XE=3,YE=4," + word + "\r\nFLSH:X=5,Y=6," + word + "\r\n";
        expected += "LINE:XS=1.000,YS=2.000,XE=3.000,YE=4.000," + word +
                    "\r\nFLSH:X=5.000,Y=6.000," + word + "\r\n";
    }
    // Long lines on end, so that lines formed in place cross the block's end.
    for (int i = 0; i < 40; i++) {
        std::string word(900 + i, static_cast<char>('A' + i % 26));
        section += "LAND:X=7,Y=8," + word + "\r\n";
        expected += "LAND:X=7.000,Y=8.000," + word + "\r\n";
    }
    for (bool device : {false, true}) {
        pass_result r = write_section(section, {0.0f, 0.0f}, device);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.library, expected) << (device ? "to a device" : "to a file");
    }
}

} // namespace
