// tovrek-check --svg over the in-memory file layer: the files it writes for
// a library (a picture a part, the sheet of them all, names escaped), and
// each thing that stops a drawing, with its message and verdict. Where the
// marks land in a rendered picture is svg_render_test's.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check.h"
#include "check_messages.h"
#include "check_words.h"
#include "memory_files.h"
#include "stream.h"

namespace {

// The search resumes one character past each hit, so overlapping hits count too: "aa" is found
// twice in "aaa". No hit gives 0.
size_t count_of(const std::string &text, const std::string &piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

bool has(const std::string &text, const std::string &piece) {
    return text.find(piece) != std::string::npos;
}

// A name in Shift-JIS (部品) with the characters markup gives a meaning to.
const std::string odd_name = "\x95\x94\x95i<&\"'>";
const std::string library = "[Libraries]\r\n"
                            "GROUP:" + odd_name + "\r\n"
                            "FLSH:X=1.000,Y=2.000,a\r\n"
                            "LAND:X=3.000,Y=4.000,b\r\n"
                            "LINE:XS=0.000,YS=0.000,XE=5.000,YE=6.000,c\r\n"
                            "ENDGR:\r\n"
                            "GROUP:B 2\r\n"
                            "ENDGR:\r\n"
                            "GROUP:TORN\r\n"
                            "LAND:X=7.000,Y=8.000,b\r\n"
                            "LAND:X=9.000,Y=10.000,b\r\n";

TEST(check_svg, draws_each_part_and_lists_them_all_with_their_names_escaped) {
    memory_streams_reset();
    memory_file_put("l.lib", library);
    report r = check_words({"--svg", "out", "l.lib"});
    EXPECT_EQ(r.verdict, 2) << "the torn part is reported as without --svg";
    EXPECT_TRUE(has(r.out, filled(check_part_without_end, {"l.lib", "9", "TORN"}))) << r.out;
    EXPECT_TRUE(has(r.out, filled(check_svg_drawn, {"l.lib", "3", "out"}))) << r.out;

    struct picture {
        const char *file;
        const char *title;
        size_t flashes, lands, lines;
    };
    // File names carry the part's place in the library, from 1, then its name with an underscore
    // for each byte not kept. The odd name gives three for its high bytes, keeps the i that is the
    // second byte of its last Shift-JIS character, then gives five for the markup characters.
    // Titles instead spell a high byte as a backslash, x and two hex digits, and markup as
    // entities.
    const picture pictures[] = {
        {"out/0001-___i_____.svg", "\\x95\\x94\\x95i&lt;&amp;&quot;&#39;&gt;", 1, 1, 1},
        {"out/0002-B_2.svg", "B 2", 0, 0, 0},
        {"out/0003-TORN.svg", "TORN", 0, 2, 0},
    };
    std::string index = memory_file_get("out/index.html");
    size_t last = 0;
    for (const picture &p : pictures) {
        SCOPED_TRACE(p.file);
        std::string svg = memory_file_get(p.file);
        // Ends the test here on a missing or empty picture: further down, size() - 7 would wrap
        // round on an empty string and substr would throw.
        ASSERT_EQ(svg.compare(0, 5, "<svg "), 0) << svg.substr(0, 80);
        EXPECT_TRUE(has(svg, std::string("<title>") + p.title + "</title>"));
        EXPECT_EQ(count_of(svg, "xlink:href=\"#flsh\""), p.flashes);
        EXPECT_EQ(count_of(svg, "xlink:href=\"#land\""), p.lands);
        EXPECT_EQ(count_of(svg, "<line "), p.lines);
        EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
        // Listed in the order of the library, linked by the file's own name.
        std::string name = std::string(p.file).substr(4);
        // The name has lost the four characters of "out/", because the sheet lies in the same
        // folder as the pictures.
        size_t at = index.find("<img src=\"" + name + "\" alt=\"" + p.title + "\">");
        ASSERT_NE(at, std::string::npos) << index;
        // Offsets must rise from one part to the next, which proves the order.
        EXPECT_GT(at, last);
        last = at;
    }
    // One figure a part, so a part listed twice would show here.
    EXPECT_EQ(count_of(index, "<figure>"), 3u);
    EXPECT_TRUE(has(index, "no ENDGR"));
    EXPECT_FALSE(has(index, odd_name.substr(0, 2))) << "no byte of a name reaches the sheet unescaped";
    // Read as unsigned char, since where plain char is signed a byte such as 0x95 would be
    // negative and pass.
    for (unsigned char c : index)
        EXPECT_LT(c, 0x80);
}

// The item lines' values are the ones tovrek reads: a field an item line
// leaves unmatched keeps the latest earlier one of its kind.
TEST(check_svg, draws_the_values_tovrek_reads) {
    memory_streams_reset();
    memory_file_put("l.lib", "GROUP:A\r\nFLSH:X=12.5,Y=3,a\r\nFLSH:X=7\r\nENDGR:\r\n");
    check_words({"--quiet", "--svg", "out", "l.lib"});
    std::string svg = memory_file_get("out/0001-A.svg");
    EXPECT_TRUE(has(svg, "x=\"12.500\" y=\"3.000\"")) << svg;
    // The second flash gives no Y, so it is drawn at (7, 3) with the 3 of the flash before it.
    EXPECT_TRUE(has(svg, "x=\"7.000\" y=\"3.000\"")) << svg;
}

// One picture that cannot be written makes the verdict 2, but does not stop the rest: part A is
// still drawn anew and the sheet still written.
TEST(check_svg, replaces_an_earlier_drawing_and_leaves_alone_what_is_no_regular_file) {
    memory_streams_reset();
    const std::string two = "GROUP:A\r\nENDGR:\r\nGROUP:B\r\nENDGR:\r\n";
    memory_file_put("l.lib", two);
    memory_file_put("out/0001-A.svg", "an earlier drawing, longer than the new one will be" + std::string(9000, '.'));
    memory_file_make_other_kind("out/0002-B.svg");
    report r = check_words({"--svg", "out", "l.lib"});
    EXPECT_EQ(r.verdict, 2);
    EXPECT_TRUE(has(r.out, filled(check_svg_cannot_write, {"out/0002-B.svg"}))) << r.out;
    EXPECT_FALSE(has(r.out, filled(check_svg_drawn, {"l.lib", "1", "out"}))) << "no word of success";
    std::string a = memory_file_get("out/0001-A.svg");
    EXPECT_EQ(a.compare(0, 5, "<svg "), 0);
    EXPECT_FALSE(has(a, "earlier"));
    EXPECT_EQ(memory_file_get("out/0002-B.svg"), "") << "the link or device was not written through";
    EXPECT_TRUE(has(memory_file_get("out/index.html"), "0002-B.svg")) << "the sheet still lists every part";
}

// One run that must fail: text is the message expected and arguments fill its %s places. It points
// at the program's own message object, so the loop can tell a case by address.
struct refusal_case {
    const char *shows;
    std::vector<const char *> words;
    const program_text *text; // on the output, or the usage text on the error stream when nullptr
    std::vector<std::string> arguments;
};

TEST(check_svg, says_why_nothing_could_be_drawn) {
    const refusal_case cases[] = {
        {"a layout is no library", {"--svg", "out", "b.pcb"}, &check_svg_not_a_library, {"b.pcb"}},
        {"a library that cannot be read", {"--svg", "out", "missing.lib"}, &check_cannot_read, {"missing.lib"}},
        {"a file stands where the folder goes", {"--svg", "taken", "l.lib"}, &check_svg_folder_unusable, {"taken"}},
        {"no new file can be made", {"--svg", "out", "l.lib"}, &check_svg_cannot_write, {"out/index.html"}},
        {"--svg without its two words", {"--svg", "out"}, nullptr, {}},
    };
    // The same three files are put in place afresh for each case, so the words given, and in one
    // case the failing of new files, make the difference.
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.shows);
        memory_streams_reset();
        memory_file_put("b.pcb", "[DrawItems]\r\nFLSH:X=1,Y=2,a\r\n");
        memory_file_put("l.lib", "GROUP:A\r\nENDGR:\r\n");
        memory_file_put("taken", "a file");
        // The other cases must be refused for their own reasons, so new files fail just for this
        // one. The path its message must name is the sheet's, not a picture's.
        if (c.text == &check_svg_cannot_write)
            memory_file_fail_new_files();
        report r = check_words(c.words);
        EXPECT_EQ(r.verdict, 2);
        if (c.text == nullptr) {
            // Compared whole, so nothing else may stand on the error stream. The case ends here,
            // as there is no message to fill in for the checks below, which would follow a null
            // pointer.
            EXPECT_EQ(memory_file_get(memory_stderr), filled(check_usage, {}));
            continue;
        }
        EXPECT_TRUE(has(r.out, filled(*c.text, c.arguments))) << r.out;
        EXPECT_FALSE(has(r.out, filled(check_svg_drawn, {"l.lib", "1", "out"}))) << r.out;
        EXPECT_EQ(memory_file_get("taken"), "a file");
    }
}

} // namespace
