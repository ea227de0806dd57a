// tovrek-check over the in-memory file layer: for each refusal and each note
// a small layout that shows it, with the lines and the verdict it must give;
// a library with a duplicate, a torn part, a stray line and an early end
// mark; and its texts against their Japanese through iconv.
#include <cstdio>
#include <string>
#include <vector>

#include <algorithm>

#include <gtest/gtest.h>

#include "check.h"
#include "check_messages.h"
#include "check_words.h"
#include "library.h"
#include "memory_files.h"
#include "message_bytes.h"
#include "stream.h"

namespace {

// Gives the checker a single file, b.pcb, in freshly reset memory streams, so every finding
// expected of a layout has that name as its first argument. The bytes go in as they are, NULs and
// end marks included.
report check_layout_text(const std::string &bytes) {
    memory_streams_reset();
    memory_file_put("b.pcb", bytes);
    return check_words({"b.pcb"});
}

// The lines of a report that are notes or errors.
std::vector<std::string> findings_of(const std::string &out) {
    // Lines are kept in the order of the output, and descriptive lines fall away, so a clean
    // layout gives an empty vector. Each kept line gets its line end back because the filled texts
    // it is compared with end in one.
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find("\r\n", start);
        // When no line end is left, end is npos; substr clamps the huge count and takes the rest
        // of the output.
        std::string line = out.substr(start, end - start);
        if (line.find(": note: ") != std::string::npos || line.find(": error: ") != std::string::npos)
            lines.push_back(line + "\r\n");
        // Steps over both bytes of the line end, or to out.size(), which ends the loop.
        start = end == std::string::npos ? out.size() : end + 2;
    }
    return lines;
}

// The text is pointed at, not owned; the arguments fill its %s in order, the file's name first, so
// line numbers and columns are written as strings.
struct finding {
    const program_text *text;
    std::vector<std::string> arguments;
};

// One row of the table. The verdict is 0 with nothing found, 1 when notes are the worst and 2 when
// there is an error. The layout is a std::string so that a row can hold a NUL.
struct layout_case {
    const char *shows;
    std::string layout;
    int verdict;
    std::vector<finding> findings; // every note and error, in order
};

// A line added here moves every expected line number below by one.
const std::string head = "[Board]\r\nName=x\r\n[DrawItems]\r\n"; // the section's first line is line 4

TEST(check_layout, tells_each_refusal_and_each_silent_change_where_it_stands) {
    const layout_case cases[] = {
        {"a clean layout", head + "GROUP:U1\r\nFLSH:X=1,Y=2,a\r\nLINE:XS=1,YS=2,XE=3,YE=4,w\r\nENDGR:\r\n", 0, {}},
        {"no section line at all: refused at the end", "[Board]\r\nName=x\r\n", 2,
         {{&check_no_section, {"b.pcb", "3"}}}},
        {"an empty file is a layout without its section", "", 2, {{&check_no_section, {"b.pcb", "1"}}}},
        {"a foreign line in the section: refused there", head + "FLSH:X=1,Y=2,a\r\nflsh:X=1,Y=2,a\r\n", 2,
         {{&check_foreign_line, {"b.pcb", "5", "1"}}}},
        {"an empty line is foreign too", head + "FLSH:X=1,Y=2,a\r\n\r\nFLSH:X=1,Y=2,a\r\n", 2,
         {{&check_foreign_line, {"b.pcb", "5", "1"}}}},
        {"a minus sign ends a field; its fields come from the record of line 4",
         head + "LAND:X=5,Y=6,p\r\nLAND:X=-5,Y=3,q\r\n", 1,
         {{&check_minus_ends_field, {"b.pcb", "5", "8"}},
          {&check_field_carried, {"b.pcb", "5", "8", "X", "4", "LAND:"}},
          {&check_field_carried, {"b.pcb", "5", "8", "Y", "4", "LAND:"}},
          {&check_word_carried, {"b.pcb", "5", "8", "4", "LAND:"}}}},
        {"with no earlier record of the kind a field reads as 0, the word as empty",
         head + "FLSH:X=1,Y=2,a\r\nLAND:X=-5,Y=3,q\r\n", 1,
         {{&check_minus_ends_field, {"b.pcb", "5", "8"}},
          {&check_field_zero, {"b.pcb", "5", "8", "X", "LAND:"}},
          {&check_field_zero, {"b.pcb", "5", "8", "Y", "LAND:"}},
          {&check_word_empty, {"b.pcb", "5", "8", "LAND:"}}}},
        {"an exponent ends a field; each field carries from the latest record that stored it",
         head + "LINE:XS=1,YS=2,XE=3,YE=4,a\r\nLINE:XS=1,YS=2,XE=3\r\nLINE:XS=1,YS=2,XE=3e2,YE=4,w\r\n", 1,
         {{&check_pattern_stops, {"b.pcb", "5", "20", "LINE:"}}, // at the line's end
          {&check_field_carried, {"b.pcb", "5", "20", "YE", "4", "LINE:"}},
          {&check_word_carried, {"b.pcb", "5", "20", "4", "LINE:"}},
          {&check_exponent_ends_field, {"b.pcb", "6", "20"}},
          {&check_field_carried, {"b.pcb", "6", "20", "YE", "4", "LINE:"}},
          {&check_word_carried, {"b.pcb", "6", "20", "4", "LINE:"}}}},
        {"a line over 1023 bytes is cut, and its rest is a foreign line",
         head + "FLSH:X=1,Y=2," + std::string(1100, 'a') + "\r\n", 2,
         {{&check_line_cut, {"b.pcb", "4", "1024"}}, {&check_foreign_line, {"b.pcb", "4", "1024"}}}},
        {"a NUL hides the rest of its line", head + std::string("FLSH:X=1,Y=2,a\0 LINE:junk\r\n", 27) + "FLSH:X=3,Y=4,b\r\n", 1,
         {{&check_nul_hides, {"b.pcb", "4", "15"}}}},
        {"an end mark ends the text before bytes that would be refused",
         head + "FLSH:X=1,Y=2,a\r\n\x1Ajunk\r\n", 1, {{&check_end_mark_hides, {"b.pcb", "5", "1", "6"}}}},
        {"end marks alone after the text are a DOS editor's padding", head + "FLSH:X=1,Y=2,a\r\n\x1A\x1A\x1A", 0,
         {}},
        {"an axis with every coordinate from 10000 on is shifted by 10000",
         head + "FLSH:X=10000,Y=2,a\r\nFLSH:X=12000,Y=3,a\r\n", 1, {{&check_axis_shifted, {"b.pcb", "X"}}}},
        {"a section of group lines only shifts nothing", head + "GROUP:U1\r\nENDGR:\r\n", 0, {}},
    };
    for (const layout_case &c : cases) {
        // Names the row in a failure, since every row fails at the same source lines.
        SCOPED_TRACE(c.shows);
        report r = check_layout_text(c.layout);
        EXPECT_EQ(r.verdict, c.verdict);
        std::vector<std::string> expected;
        for (const finding &f : c.findings)
            expected.push_back(filled(*f.text, f.arguments));
        // Whole vectors are compared, so a missing finding, an extra one or a changed order fails;
        // the full output is shown then.
        EXPECT_EQ(findings_of(r.out), expected) << r.out;
    }
}

// A layout tovrek takes is described in full: the origin, the counts and
// the part names, the name up to its first point as tovrek takes it.
TEST(check_layout, describes_a_layout_tovrek_takes) {
    memory_streams_reset();
    // The smallest X, 3, is the LAND's and the smallest Y, 20, is the FLSH's, so the expected
    // origin of 3.000 and 20.000 shows that each axis is taken on its own and not from one record.
    memory_file_put("lib/R1.5.pcb", head + "GROUP:U1\r\nFLSH:X=10.5,Y=20,a\r\nLAND:X=3,Y=40.25,b\r\n"
                                           "LINE:XS=7,YS=30,XE=8,YE=31,w\r\nENDGR:\r\n");
    report r = check_words({"lib/R1.5.pcb"});
    EXPECT_EQ(r.verdict, 0);
    // Compares the entire output, so any further line fails. The counts match one line each of
    // FLSH, LAND and LINE and two group lines. The name stops at the first point, R1 rather than
    // R1.5, and is given with the folder and without it.
    EXPECT_EQ(r.out, filled(check_taken, {"lib/R1.5.pcb", "3.000", "20.000"}) +
                         filled(check_counts, {"lib/R1.5.pcb", "1", "1", "1", "2"}) +
                         filled(check_part_names, {"lib/R1.5.pcb", "lib/R1", "R1"}));
}

TEST(check_library, lists_its_parts_and_what_keeps_it_from_being_whole) {
    memory_streams_reset();
    // Four lines with two items, so each copy moves the line numbers after it by four.
    const std::string part_a = "GROUP:A\r\nFLSH:X=0.000,Y=0.000,a\r\nLAND:X=1.000,Y=0.000,b\r\nENDGR:\r\n";
    const std::string library = "[Libraries]\r\n" + part_a +            // lines 1 to 5
                                "GROUP:B\r\nENDGR:\r\n" +               // 6, 7
                                part_a +                                // 8 to 11, a duplicate
                                "stray\r\n" +                           // 12
                                "GROUP:T\r\nFLSH:X=0.000,Y=0.000,a\r\n" // 13, 14: torn
                                "ENDGR:\r\n";                           // 15, outside every part?
    // The end mark is the file's last byte, so its position counted from 1 and the file's size are
    // the same number, library.size() + 1.
    memory_file_put("parts.lib", library + "\x1A");
    report r = check_words({"parts.lib"});
    // The stray line is what raises this to 2; a duplicate name alone gives 1, as the next test
    // shows.
    EXPECT_EQ(r.verdict, 2);
    const std::string expected =
        filled(check_part, {"parts.lib", "2", "A", "2", "5", "2"}) +
        filled(check_part, {"parts.lib", "6", "B", "6", "7", "0"}) +
        filled(check_duplicate_part, {"parts.lib", "8", "A", "2"}) +
        filled(check_part, {"parts.lib", "8", "A", "8", "11", "2"}) +
        filled(check_stray_line, {"parts.lib", "12"}) +
        filled(check_part, {"parts.lib", "13", "T", "13", "15", "1"}) +
        filled(check_end_mark_at, {"parts.lib", std::to_string(library.size() + 1), std::to_string(library.size() + 1)}) +
        filled(check_library_summary, {"parts.lib", "4"});
    EXPECT_EQ(r.out, expected);
}

struct library_case {
    const char *shows;
    std::string library;
    int verdict;
    std::vector<finding> findings;
};

TEST(check_library, tells_each_fault_of_a_library) {
    const std::string part = "GROUP:A\r\nFLSH:X=0.000,Y=0.000,a\r\nENDGR:\r\n";
    // The append row takes "GROUP:" from the part's first 6 bytes to build an empty part B. An
    // unfinished part is reported at its own GROUP line, not where the file or the next part shows
    // it up. In the last row the mark stands at part.size() + 1 and hides part.size() + 200 bytes;
    // the second GROUP:A among them gives no duplicate note, because nothing behind the mark is
    // read as a part.
    const library_case cases[] = {
        {"a whole library", "[Libraries]\r\n" + part, 0, {}},
        {"a library begun by an append has no header", part + part.substr(0, 6) + "B\r\nENDGR:\r\n", 0, {}},
        {"a duplicate name is a note", part + part, 1, {{&check_duplicate_part, {"l.lib", "4", "A", "1"}}}},
        {"a part cut off before its ENDGR", part + "GROUP:B\r\nFLSH:X=0.000,Y=0.000,a\r\n", 2,
         {{&check_part_without_end, {"l.lib", "4", "B"}}}},
        {"a part followed by the next GROUP line", "GROUP:B\r\n" + part, 2,
         {{&check_part_without_end, {"l.lib", "1", "B"}}}},
        {"an item line outside every part", part + "FLSH:X=0.000,Y=0.000,a\r\n", 2,
         {{&check_outside_part, {"l.lib", "4"}}}},
        {"a header line after the first", part + "[Libraries]\r\n", 2, {{&check_stray_line, {"l.lib", "4"}}}},
        {"an end mark early in the file hides what follows it from every reader",
         part + "\x1A" + part + std::string(200, 'x'), 2,
         {{&check_end_mark_early, {"l.lib", std::to_string(part.size() + 1), std::to_string(part.size() + 200)}}}},
    };
    for (const library_case &c : cases) {
        SCOPED_TRACE(c.shows);
        memory_streams_reset();
        memory_file_put("l.lib", c.library);
        report r = check_words({"l.lib"});
        EXPECT_EQ(r.verdict, c.verdict);
        std::vector<std::string> expected;
        for (const finding &f : c.findings)
            expected.push_back(filled(*f.text, f.arguments));
        EXPECT_EQ(findings_of(r.out), expected) << r.out;
    }
}

// What tovrek's next run will make of a journal beside the library, said
// beforehand, and nothing changed by saying it.
TEST(check_library, tells_what_the_next_run_makes_of_a_journal_beside_it) {
    const std::string old = "[Libraries]\r\nGROUP:A\r\nFLSH:X=0.000,Y=0.000,a\r\nENDGR:\r\n\x1A";
    // A run stopped in the middle of its part: the library and journal it left.
    memory_streams_reset();
    memory_file_put("l.lib", old);
    // Opened, its end found and a part begun, in that order, but the part is never ended: this
    // leaves the library as a run stopped halfway would.
    library_file stopped;
    ASSERT_EQ(library_open(&stopped, "l.lib", true, nullptr), 0);
    ASSERT_EQ(library_find_end(&stopped), 0);
    ASSERT_EQ(library_begin(&stopped, "B"), 0);
    // Breaks off inside the LAND line, so part B has neither a whole last item nor an ENDGR.
    stream_print(stopped.file, "FLSH:X=1.000,Y=2.000,a\nLAND:X=3");
    // The printed bytes must have reached the file before the copies below are taken.
    stream_flush(stopped.file);
    // Both are copies, so they outlive the reset at the start of each round.
    const std::string torn = memory_file_get("l.lib");
    const std::string journal = memory_file_get("l.lib-tovrek-journal");
    struct journal_case {
        const char *shows;
        std::string journal;
        int verdict;
        const program_text *text;
    };
    // The cut at 30 bytes has to fall before the journal's end; otherwise the second row would
    // hold the same bytes as the first and yet expect another text.
    const journal_case cases[] = {
        {"a stopped run's journal: the next run puts the library back", journal, 2, &check_journal_applies},
        {"a journal cut short as it was written: the next run removes it", journal.substr(0, 30), 2,
         &check_journal_stale},
        {"a user's own file at the journal's name: the next run refuses", "notes\r\n", 2, &check_journal_refused},
    };
    for (const journal_case &c : cases) {
        SCOPED_TRACE(c.shows);
        memory_streams_reset();
        memory_file_put("l.lib", torn);
        memory_file_put("l.lib-tovrek-journal", c.journal);
        report r = check_words({"l.lib"});
        EXPECT_EQ(r.verdict, c.verdict) << "the part without its ENDGR is an error in every case";
        std::vector<std::string> found = findings_of(r.out);
        // Looks for the journal's finding among the others, since the torn part adds its own to
        // every round.
        EXPECT_NE(std::find(found.begin(), found.end(), filled(*c.text, {"l.lib", "l.lib-tovrek-journal"})),
                  found.end())
            << r.out;
        // The check only foretells: neither the library nor the journal may differ by a byte
        // afterwards.
        EXPECT_EQ(memory_file_get("l.lib"), torn);
        EXPECT_EQ(memory_file_get("l.lib-tovrek-journal"), c.journal);
    }
    // Without the torn part the stale journal is the only finding: a note.
    memory_streams_reset();
    memory_file_put("l.lib", old);
    memory_file_put("l.lib-tovrek-journal", journal.substr(0, 30));
    report r = check_words({"l.lib"});
    // With the library whole, the same shortened journal gives 1, so the 2 in its row above came
    // from the torn part.
    EXPECT_EQ(r.verdict, 1);
    EXPECT_EQ(findings_of(r.out), std::vector<std::string>{filled(check_journal_stale, {"l.lib", "l.lib-tovrek-journal"})});
}

// The worst verdict over all files; a file that cannot be read is a
// failure; --quiet prints nothing and changes no verdict.
TEST(check_run, gives_the_worst_verdict_and_is_quiet_when_told) {
    // The words are those of a command line, options and file names alike; prints speaks of the
    // standard output only.
    struct run_case {
        std::vector<const char *> words;
        int verdict;
        bool prints;
    };
    // The second and third rows tell the worst verdict from the last one: a clean file after a
    // missing one does not bring the 2 down. missing.pcb is never put into memory.
    const run_case cases[] = {
        {{"clean.pcb"}, 0, true},
        {{"clean.pcb", "noted.pcb"}, 1, true},
        {{"noted.pcb", "missing.pcb", "clean.pcb"}, 2, true},
        {{"--quiet", "noted.pcb"}, 1, false},
        {{"--quiet", "clean.pcb", "refused.pcb"}, 2, false},
        {{}, 2, false}, // the usage text, on the error stream
    };
    for (const run_case &c : cases) {
        memory_streams_reset();
        memory_file_put("clean.pcb", head + "FLSH:X=1,Y=2,a\r\n");
        // Without its word the line still passes as a record, but with a note.
        memory_file_put("noted.pcb", head + "FLSH:X=1,Y=2\r\n");
        memory_file_put("refused.pcb", head + "junk\r\n");
        report r = check_words(c.words);
        EXPECT_EQ(r.verdict, c.verdict) << c.words.size();
        EXPECT_EQ(!r.out.empty(), c.prints) << r.out;
    }
    // The last row has already run without words; the reset clears the error stream so that
    // exactly one usage text is compared.
    memory_streams_reset();
    check_words({});
    EXPECT_EQ(memory_file_get(memory_stderr), filled(check_usage, {}));
}

// Both encodings of every text say the same, and the same number of %s.
TEST(check_messages, are_one_text_in_both_encodings) {
    // The list is kept by hand: a text added to the messages is tested only once it stands here
    // too.
    const program_text texts[] = {
        check_usage, check_cannot_read, check_taken, check_counts, check_part_names, check_no_section,
        check_foreign_line, check_refused, check_pattern_stops, check_minus_ends_field,
        check_exponent_ends_field, check_field_carried, check_field_zero, check_word_carried, check_word_empty,
        check_line_cut, check_nul_hides, check_end_mark_hides, check_axis_shifted, check_library_summary,
        check_part, check_duplicate_part, check_part_without_end, check_stray_line, check_outside_part,
        check_end_mark_at, check_no_end_mark, check_end_mark_early, check_journal_applies, check_journal_stale,
        check_journal_refused, check_svg_folder_unusable, check_svg_cannot_write, check_svg_not_a_library,
        check_svg_drawn,
    };
    // Equality after decoding covers the %s as well, so one list of arguments fits both encodings.
    for (const program_text &t : texts)
        EXPECT_EQ(cp932_to_utf8(t.shift_jis), t.utf8);
}

} // namespace
