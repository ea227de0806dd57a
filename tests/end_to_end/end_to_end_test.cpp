// The built tovrek, run in temporary folders: what it exits with, the bytes
// of its error stream, that standard output stays empty, and the bytes of
// the library file.
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages.h"
#include "temp_dir.h"
#include "tovrek_runner.h"

namespace {

// One command line without the program name, so size() is the number of arguments that the cases
// below turn on: two or three make a new library, four with /A or /a append to one.
typedef std::vector<std::string> words;

// The layout of the worked example: the origin is (10.5, 15).
const std::string example_layout =
    "[Board]\r\nName=example\r\n[DrawItems]\r\nGROUP:U1\r\nFLSH:X=10.5,Y=20,a\r\n"
    "LINE:XS=10.5,YS=15,XE=12.5,YE=20,c\r\nENDGR:\r\n";
std::string example_part(const std::string &name) {
    return "GROUP:" + name + "\r\nFLSH:X=0.000,Y=5.000,a\r\n"
           "LINE:XS=0.000,YS=0.000,XE=2.000,YE=5.000,c\r\nENDGR:\r\n";
}
// A library that stands for earlier content. It is 56 bytes long, a length that the end mark cases
// further down depend on.
const std::string old_library = "[Libraries]\r\nGROUP:OLD\r\nLAND:X=1.000,Y=2.000,p\r\nENDGR:\r\n";

TEST(end_to_end, converts_the_worked_example) {
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), example_layout);
    tovrek_run r = run_tovrek(dir.path, {"board.pcb", "parts.lib"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(read_bytes(dir.file("parts.lib")), "[Libraries]\r\n" + example_part("parts"));
    EXPECT_EQ(read_bytes(dir.file("board.pcb")), example_layout);
}

// Both files come from the examples folder, whose path TOVREK_EXAMPLES supplies as a string
// literal, so a change to the output format has to be made in the bundled board.lib too.
TEST(end_to_end, converts_the_bundled_example_to_its_library) {
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), read_bytes(TOVREK_EXAMPLES "/board.pcb"));
    tovrek_run r = run_tovrek(dir.path, {"board.pcb", "board.lib"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(read_bytes(dir.file("board.lib")), read_bytes(TOVREK_EXAMPLES "/board.lib"));
}

struct name_case {
    words arguments;
    const char *library; // the file written
    // Must begin with the six characters "GROUP:", since the test takes the part name from
    // whatever follows them.
    std::string group_line;
};

// The name comes from the third argument if there is one, else from the library argument, and ends
// before its first point: PARTS.V2.LIB gives PARTS and R1.5 gives R1. Folders are not stripped, so
// C:\LIB\R12.LIB gives C:\LIB\R12, and a leading point leaves nothing.
TEST(end_to_end, names_the_part_after_the_library_or_the_name_argument) {
    const name_case cases[] = {
        {{"board.pcb", "parts.lib"}, "parts.lib", "GROUP:parts"},
        {{"board.pcb", "C:\\LIB\\R12.LIB"}, "C:\\LIB\\R12.LIB", "GROUP:C:\\LIB\\R12"},
        {{"board.pcb", "PARTS.V2.LIB"}, "PARTS.V2.LIB", "GROUP:PARTS"},
        {{"board.pcb", "PARTS"}, "PARTS", "GROUP:PARTS"},
        {{"board.pcb", "parts.lib", "R1.5"}, "parts.lib", "GROUP:R1"},
        {{"board.pcb", "parts.lib", "R1", "/a"}, "parts.lib", "GROUP:R1"},
        // three arguments: a new library named /A, not append mode
        {{"board.pcb", "parts.lib", "/A"}, "parts.lib", "GROUP:/A"},
        // a name source that begins with a point gives the empty name
        {{"board.pcb", "..\\LIB\\X.LIB"}, "..\\LIB\\X.LIB", "GROUP:"},
        {{"board.pcb", "parts.lib", ".R1"}, "parts.lib", "GROUP:"},
        {{"board.pcb", "parts.lib", "\x95\x94\x95\x69 1"}, "parts.lib", "GROUP:\x95\x94\x95\x69 1"},
    };
    for (const name_case &c : cases) {
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), example_layout);
        tovrek_run r = run_tovrek(dir.path, c.arguments);
        EXPECT_EQ(r.status, 0) << c.library;
        EXPECT_EQ(r.errors, "") << c.library;
        std::string library = read_bytes(dir.file(c.library));
        // Only the four-argument case here appends. Its library does not exist yet, so the file
        // holds the part alone, without the [Libraries] line.
        bool append = c.arguments.size() == 4;
        std::string part = example_part(c.group_line.substr(6));
        EXPECT_EQ(library, append ? part : "[Libraries]\r\n" + part) << c.library;
    }
}

// The fourth argument has to be exactly /A or /a; a longer word, a trailing space or another sign
// gets the usage text with status 0. The last case names a missing layout and a missing folder,
// yet expects no file error, which shows that the arguments are judged before any file is opened.
TEST(end_to_end, any_other_form_prints_the_usage_and_touches_no_file) {
    const words cases[] = {
        {},
        {"board.pcb"},
        {"board.pcb", "parts.lib", "U", "/A", "more"},
        {"board.pcb", "new.lib", "U", "/APPEND"},
        {"board.pcb", "parts.lib", "U", "-A"},
        {"board.pcb", "parts.lib", "U", "A"},
        {"board.pcb", "parts.lib", "U", "/b"},
        {"board.pcb", "parts.lib", "U", "/A "},
        {"board.pcb", "new.lib", "U", "7"},
        {"missing.pcb", "nodir/x.lib", "U", "/AA"},
    };
    // An existing library that any open for appending would cut at its end mark.
    const std::string library = old_library + "\x1A\x1A\x1A";
    for (const words &arguments : cases) {
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), example_layout);
        write_bytes(dir.file("parts.lib"), library);
        // Comparing the folder's names before and after catches a new.lib created by mistake,
        // which the check on parts.lib alone would not see.
        std::vector<std::string> before = folder_names(dir.path);
        tovrek_run r = run_tovrek(dir.path, arguments);
        std::string shown = std::to_string(arguments.size()) + " arguments";
        EXPECT_EQ(r.status, 0) << shown;
        EXPECT_EQ(r.errors, usage_bytes()) << shown;
        EXPECT_EQ(r.output, "") << shown;
        EXPECT_EQ(folder_names(dir.path), before) << shown;
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), library) << shown;
    }
}

TEST(end_to_end, the_usage_text_ends_each_of_its_fourteen_lines_with_cr_lf) {
    temp_dir dir;
    std::string errors = run_tovrek(dir.path, {}).errors;
    int line_ends = 0;
    // The search resumes two bytes on, past the CR LF just found, so each pair is counted once.
    for (size_t at = errors.find("\r\n"); at != std::string::npos; at = errors.find("\r\n", at + 2))
        line_ends++;
    EXPECT_EQ(line_ends, 14);
    EXPECT_EQ(errors.substr(0, 8), "USAGE:\r\n");
    // Two pairs in a row mean that the last of the fourteen lines is an empty one.
    EXPECT_EQ(errors.substr(errors.size() - 4), "\r\n\r\n");
}

struct failure_case {
    const char *shows;
    words arguments;
    std::string layout;    // board.pcb, when not empty
    bool library_before;   // parts.lib holds `before` when the run starts
    std::string before;
    std::string errors;
    // Needed beside the expected bytes because a missing library and one of 0 bytes both read as
    // an empty string.
    bool library_after;
    std::string after;     // parts.lib when the run has ended
};

// Has a valid item but no [DrawItems] line, so the item must not be picked up.
const std::string no_section = "[Board]\r\nFLSH:X=1,Y=2,a\r\n";
// example_layout already ends in CR LF, so the extra pair forms an empty line of its own. It must
// be defined after example_layout, from which it is built during start-up.
const std::string empty_last_line = example_layout + "\r\n";

// The cases also pin down the order of work. The library is opened before the layout, so a missing
// layout still leaves a new library of 0 bytes; an existing library is not emptied until the
// layout has been accepted; and append mode cuts the end mark before the layout is read, so that
// cut stays even when the run fails.
TEST(end_to_end, each_failure_gives_its_one_message_and_status_255) {
    const std::string bad_format = message_bytes(message_bad_format);
    const std::string marked = old_library + "\x1A";
    const failure_case cases[] = {
        {"a missing layout: the new library exists with 0 bytes", {"missing.pcb", "parts.lib"},
         "", false, "", message_bytes(message_cannot_open_input, "missing.pcb"), true, ""},
        {"a missing layout keeps an existing library as it was",
         {"missing.pcb", "parts.lib", "U"}, "", true, old_library,
         message_bytes(message_cannot_open_input, "missing.pcb"), true, old_library},
        {"a missing layout in append mode: the library only loses its end mark",
         {"missing.pcb", "parts.lib", "U", "/A"}, "", true, marked,
         message_bytes(message_cannot_open_input, "missing.pcb"), true, old_library},
        {"a layout that is a folder cannot be opened", {"folder", "parts.lib"}, "", true,
         old_library, message_bytes(message_cannot_open_input, "folder"), true, old_library},
        {"a library in a missing folder cannot be created", {"board.pcb", "nodir/parts.lib"},
         example_layout, false, "", message_bytes(message_cannot_create_output, "nodir/parts.lib"),
         false, ""},
        {"a library that is a folder cannot be created", {"board.pcb", "folder", "U", "/A"},
         example_layout, false, "", message_bytes(message_cannot_create_output, "folder"), false,
         ""},
        {"a layout without the section line", {"board.pcb", "parts.lib"}, no_section, false, "",
         bad_format, true, ""},
        {"... keeps an existing library as it was", {"board.pcb", "parts.lib", "U"}, no_section,
         true, old_library, bad_format, true, old_library},
        {"... and in append mode only cuts it at its end mark",
         {"board.pcb", "parts.lib", "U", "/A"}, no_section, true, marked, bad_format, true,
         old_library},
        {"[DrawItemsX] does not open the section", {"board.pcb", "parts.lib"},
         "[DrawItemsX]\r\nFLSH:X=1,Y=2,a\r\n", false, "", bad_format, true, ""},
        {"an empty last line is refused before anything is written", {"board.pcb", "parts.lib"},
         empty_last_line, true, old_library, bad_format, true, old_library},
        {"... also in append mode", {"board.pcb", "parts.lib", "U", "/a"}, empty_last_line, true,
         old_library, bad_format, true, old_library},
        {"one file as layout and library", {"board.pcb", "board.pcb"}, example_layout, false, "",
         message_bytes(message_cannot_open_input, "board.pcb"), false, ""},
        {"... named two ways", {"board.pcb", "./board.pcb", "U", "/A"}, example_layout, false, "",
         message_bytes(message_cannot_open_input, "board.pcb"), false, ""},
    };
    for (const failure_case &c : cases) {
        temp_dir dir;
        // Made for every case, since some name it as layout or library. Without it those cases
        // would test a missing path instead of a folder, hence the ASSERT.
        ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0755), 0);
        if (!c.layout.empty())
            write_bytes(dir.file("board.pcb"), c.layout);
        if (c.library_before)
            write_bytes(dir.file("parts.lib"), c.before);
        tovrek_run r = run_tovrek(dir.path, c.arguments);
        EXPECT_EQ(r.status, 255) << c.shows;
        EXPECT_EQ(r.errors, c.errors) << c.shows;
        EXPECT_EQ(r.output, "") << c.shows;
        EXPECT_EQ(file_exists(dir.file("parts.lib")), c.library_after) << c.shows;
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), c.after) << c.shows;
        // The layout must survive every failure, above all in the cases that name board.pcb as the
        // library too, where opening it for output could destroy it.
        if (!c.layout.empty()) {
            EXPECT_EQ(read_bytes(dir.file("board.pcb")), c.layout) << c.shows;
        }
    }
}

// The names differ here, so comparing paths is not enough: a hard link and a symbolic link both
// have to be recognised as the layout file itself.
TEST(end_to_end, refuses_one_file_as_both_through_links) {
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), example_layout);
    ASSERT_EQ(link(dir.file("board.pcb").c_str(), dir.file("hard.lib").c_str()), 0);
    // The target is relative and resolves from the folder that holds the link, so it reaches the
    // board.pcb beside it.
    ASSERT_EQ(symlink("board.pcb", dir.file("soft.lib").c_str()), 0);
    for (const char *library : {"hard.lib", "soft.lib"}) {
        // All four runs share one folder. That works because each must leave board.pcb unchanged,
        // so the next starts from the same state.
        for (const words &arguments : {words{"board.pcb", library}, words{"board.pcb", library, "U", "/A"}}) {
            tovrek_run r = run_tovrek(dir.path, arguments);
            EXPECT_EQ(r.status, 255) << library;
            EXPECT_EQ(r.errors, message_bytes(message_cannot_open_input, "board.pcb")) << library;
            EXPECT_EQ(read_bytes(dir.file("board.pcb")), example_layout) << library;
        }
    }
}

// /dev/full can be opened but fails each write for lack of space. Output this short may sit in a
// buffer until it is flushed or closed, so an error at that late point has to reach the exit
// status too.
TEST(end_to_end, a_failed_write_is_reported_and_not_taken_for_success) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/full here";
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), example_layout);
    for (const words &arguments :
         {words{"board.pcb", "/dev/full"}, words{"board.pcb", "/dev/full", "U"},
          words{"board.pcb", "/dev/full", "U", "/A"}}) {
        tovrek_run r = run_tovrek(dir.path, arguments);
        EXPECT_EQ(r.status, 255) << arguments.size();
        EXPECT_EQ(r.errors, message_bytes(message_cannot_write_output, "/dev/full"))
            << arguments.size();
        EXPECT_EQ(r.output, "");
    }
}

// Nothing can be read back from /dev/null, so only status and messages are checked. The append
// form matters here because a device has no stored end to search or cut.
TEST(end_to_end, writes_to_a_device_that_takes_everything) {
    if (access("/dev/null", W_OK) != 0)
        GTEST_SKIP() << "no writable /dev/null here";
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), example_layout);
    for (const words &arguments :
         {words{"board.pcb", "/dev/null"}, words{"board.pcb", "/dev/null", "U", "/A"}}) {
        tovrek_run r = run_tovrek(dir.path, arguments);
        EXPECT_EQ(r.status, 0) << arguments.size();
        EXPECT_EQ(r.errors, "") << arguments.size();
    }
}

TEST(end_to_end, appends_a_second_part_after_the_first) {
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), example_layout);
    // Uses bare LF and leaves the last line without an end, while the output must still have CR LF
    // throughout. The origin is the smallest X and Y, (3, 4), so the second LAND lands at (2.000,
    // 0.500).
    write_bytes(dir.file("other.pcb"), "[DrawItems]\nLAND:X=3,Y=4,q\nLAND:X=5,Y=4.5,r");
    tovrek_run r1 = run_tovrek(dir.path, {"board.pcb", "parts.lib", "R1"});
    // Has to run after the first call, which creates the library and writes its only [Libraries]
    // line.
    tovrek_run r2 = run_tovrek(dir.path, {"other.pcb", "parts.lib", "R2", "/A"});
    EXPECT_EQ(r1.status, 0);
    EXPECT_EQ(r2.status, 0);
    EXPECT_EQ(r1.errors + r2.errors, "");
    EXPECT_EQ(read_bytes(dir.file("parts.lib")),
              "[Libraries]\r\n" + example_part("R1") +
                  "GROUP:R2\r\nLAND:X=0.000,Y=0.000,q\r\nLAND:X=2.000,Y=0.500,r\r\nENDGR:\r\n");
}

struct tail_case {
    const char *shows;
    // Tells a missing library from an empty one, as `before` is empty for both.
    bool exists;
    std::string before;
    std::string kept; // what stays in front of the new part
};

// The rule under test: the last 128 bytes, or the whole file if it is shorter, are searched for
// the first 0x1A byte, and the file is cut there before the part is added. Bytes behind that mark
// go as well, so "ab", mark, "cd" keeps only "ab".
TEST(end_to_end, appends_behind_the_logical_end_of_the_library) {
    // Fills the 56 bytes up to 128 with 72 marks, so the search covers the whole file and finds
    // the first of them.
    const std::string padded = old_library + std::string(128 - old_library.size() % 128, '\x1A');
    // 56 + 300 makes 356 bytes, so the search starts at 356 - 128 = 228, which is already a mark.
    // The cut falls there and 228 - 56 = 172 marks stay.
    const std::string long_marks = old_library + std::string(300, '\x1A');
    // The file has 202 bytes, so the search starts at offset 74 and never meets the mark at offset
    // 1.
    const std::string early_mark = "A\x1A" + std::string(200, 'b');
    const tail_case cases[] = {
        {"an end mark after the last line is cut", true, old_library + "\x1A", old_library},
        {"a run of end marks up to a 128-byte record is cut from its first", true, padded,
         old_library},
        {"more than 128 end marks: cut 128 bytes before the end", true, long_marks,
         old_library + std::string(172, '\x1A')},
        {"a mark more than 128 bytes from the end stays", true, early_mark, early_mark},
        {"no mark: nothing is cut", true, old_library, old_library},
        {"a missing library is created holding only the part", false, "", ""},
        {"an empty library stays without a header", true, "", ""},
        {"a short file is searched whole", true, "ab\x1A" "cd\r\n", "ab"},
    };
    for (const tail_case &c : cases) {
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), example_layout);
        if (c.exists)
            write_bytes(dir.file("parts.lib"), c.before);
        tovrek_run r = run_tovrek(dir.path, {"board.pcb", "parts.lib", "NEW", "/A"});
        EXPECT_EQ(r.status, 0) << c.shows;
        EXPECT_EQ(r.errors, "") << c.shows;
        // Append mode adds no [Libraries] line, even to a library that was missing or empty.
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), c.kept + example_part("NEW")) << c.shows;
    }
}

} // namespace
