// Whole runs in-process over the in-memory file layer, where a read, a write,
// a cut, a seek or a close can be made to fail: every failure gives status
// 255, exactly one message, and a library as it was or cut back to where
// this run began writing.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "environment.h"
#include "layouts.h"
#include "memory_files.h"
#include "message_bytes.h"
#include "messages.h"
#include "run.h"
#include "stream.h"

namespace {

// Large enough that each pass reads it in three 1024-byte blocks.
std::string big_layout() {
    std::string text = "[Board]\r\n[DrawItems]\r\nGROUP:U1\r\n";
    for (int i = 0; i < 120; i++)
        text += "FLSH:X=" + std::to_string(10 + i) + ",Y=5,a\r\n";
    return text + "ENDGR:\r\n";
}

std::string big_library_part(const std::string &name) {
    std::string text = "GROUP:" + name + "\r\n";
    for (int i = 0; i < 120; i++)
        text += "FLSH:X=" + std::to_string(i) + ".000,Y=0.000,a\r\n";
    return text + "ENDGR:\r\n";
}

const std::string old_library = "[Libraries]\r\nGROUP:OLD\r\nENDGR:\r\n";

struct run_case {
    const char *shows;
    std::vector<const char *> words;       // after the program name
    std::function<void()> prepare;         // files and faults
    int result;
    std::string errors;
    bool library_exists;
    std::string library;                   // parts.lib afterwards
};

struct run_outcome {
    int result;
    std::string errors;
    std::string output;
};

run_outcome run_words(const std::vector<const char *> &words, const file_ops *files = &memory_file_ops) {
    stream_setup(files);
    std::vector<char *> argv = {const_cast<char *>("tovrek")};
    for (const char *w : words)
        argv.push_back(const_cast<char *>(w));
    argv.push_back(nullptr);
    int result = run(static_cast<int>(argv.size()) - 1, argv.data());
    stream_finish();
    return {result, memory_file_get(memory_stderr), memory_file_get(memory_stdout)};
}

TEST(run, every_failure_is_reported_once_and_leaves_no_partial_part) {
    const std::string layout = big_layout();
    const run_case cases[] = {
        {"a sound run, for comparison", {"board.pcb", "parts.lib", "U"},
         [&] { memory_file_put("board.pcb", layout); }, 0, "", true,
         "[Libraries]\r\n" + big_library_part("U")},
        {"a read failing in the first pass keeps an existing library as it was",
         {"board.pcb", "parts.lib"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library);
             memory_file_fail_read_after("board.pcb", 2048);
         },
         -1, message_bytes(message_cannot_read_input, "board.pcb"), true, old_library},
        {"a read failing before the section line is a read failure, not a format one",
         {"board.pcb", "parts.lib", "U"},
         [&] {
             memory_file_put("board.pcb", std::string(1500, 'x') + "\r\n[DrawItems]\r\n");
             memory_file_fail_read_after("board.pcb", 1024);
         },
         -1, message_bytes(message_cannot_read_input, "board.pcb"), true, ""},
        {"a read failing in append mode leaves the library cut at its logical end only",
         {"board.pcb", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library + "\x1A\x1A");
             memory_file_fail_read_after("board.pcb", 1100);
         },
         -1, message_bytes(message_cannot_read_input, "board.pcb"), true, old_library},
        {"a write coming up short in the middle of a new library cuts it back to 0 bytes",
         {"board.pcb", "parts.lib"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library);
             memory_file_short_write_after("parts.lib", 1500);
         },
         -1, message_bytes(message_cannot_write_output, "parts.lib"), true, ""},
        {"a write coming up short in append mode cuts back to the old library",
         {"board.pcb", "parts.lib", "U", "/a"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library + "\x1A");
             memory_file_short_write_after("parts.lib", 1500);
         },
         -1, message_bytes(message_cannot_write_output, "parts.lib"), true, old_library},
        {"a failed append goes back to the cut, also past an older end mark before it",
         {"board.pcb", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("board.pcb", layout);
             // The cut at byte 250 brings the mark at byte 150 among the last
             // 128 bytes, where end positioning then stops.
             memory_file_put("parts.lib", std::string(150, 'a') + "\x1A" +
                                              std::string(99, 'b') + "\x1A" +
                                              std::string(49, 'c'));
             memory_file_short_write_after("parts.lib", 1500);
         },
         -1, message_bytes(message_cannot_write_output, "parts.lib"), true,
         std::string(150, 'a') + "\x1A" + std::string(99, 'b')},
        {"a failing close takes the part back", {"board.pcb", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library);
             memory_file_fail_close("parts.lib");
         },
         -1, message_bytes(message_cannot_write_output, "parts.lib"), true, old_library},
        {"a layout whose close fails may have given bytes that never came: refused, the part taken back",
         {"board.pcb", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library + "\x1A");
             memory_file_fail_close("board.pcb");
         },
         -1, message_bytes(message_cannot_read_input, "board.pcb"), true, old_library},
        {"a library that cannot be emptied is left as it was (opened afresh, it would be let go)",
         {"board.pcb", "parts.lib", "U"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library + old_library + old_library);
             memory_file_fail_truncate("parts.lib");
         },
         -1, message_bytes(message_cannot_write_output, "parts.lib"), true, old_library + old_library + old_library},
        {"a journal that cannot be made for a reason of its own refuses the run, the library as it was",
         {"board.pcb", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library + "\x1A");
             memory_file_fail_new_files();
         },
         -1, message_bytes(message_journal_unusable, "parts.lib-tovrek-journal"), true, old_library + "\x1A"},
        {"a file at the journal's name that is no journal refuses the run and stays",
         {"board.pcb", "parts.lib", "U"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library);
             memory_file_put("parts.lib-tovrek-journal", "my own notes\r\n");
         },
         -1, message_bytes(message_journal_unusable, "parts.lib-tovrek-journal"), true, old_library},
        {"a new library that cannot be synced to the disk is a failed write, emptied",
         {"board.pcb", "parts.lib", "U"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library);
             memory_file_fail_sync("parts.lib");
         },
         -1, message_bytes(message_cannot_write_output, "parts.lib"), true, ""},
        {"... and an append's part is taken back", {"board.pcb", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library + "\x1A");
             memory_file_fail_sync("parts.lib");
         },
         -1, message_bytes(message_cannot_write_output, "parts.lib"), true, old_library},
        {"a library whose end cannot be found", {"board.pcb", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library);
             memory_file_fail_seek("parts.lib");
         },
         -1, message_bytes(message_cannot_find_end, "parts.lib"), true, old_library},
        {"one file as layout and library is refused before anything is emptied",
         {"parts.lib", "parts.lib"}, [&] { memory_file_put("parts.lib", layout); }, -1,
         message_bytes(message_cannot_open_input, "parts.lib"), true, layout},
        {"... in append mode too, where the run would read its own output",
         {"parts.lib", "parts.lib", "U", "/A"}, [&] { memory_file_put("parts.lib", layout); },
         -1, message_bytes(message_cannot_open_input, "parts.lib"), true, layout},
        {"a layout name that reaches the library is refused, the library as it was",
         {"fd3", "parts.lib"},
         [&] {
             memory_file_put("parts.lib", old_library);
             memory_file_alias("fd3", "parts.lib");
         },
         -1, message_bytes(message_cannot_open_input, "fd3"), true, old_library},
        {"... in append mode, after the open's cut at the logical end",
         {"fd3", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("parts.lib", old_library + "\x1A");
             memory_file_alias("fd3", "parts.lib");
         },
         -1, message_bytes(message_cannot_open_input, "fd3"), true, old_library},
        {"a layout from a pipe whose copy cannot be made cannot be read",
         {"board.pcb", "parts.lib"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_make_pipe("board.pcb", 512);
             memory_file_put("parts.lib", old_library);
             memory_file_refuse_temporary();
         },
         -1, message_bytes(message_cannot_read_input, "board.pcb"), true, old_library},
        {"... nor one whose copy comes up short, in append mode",
         {"board.pcb", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_make_pipe("board.pcb", 512);
             memory_file_put("parts.lib", old_library + "\x1A");
             memory_file_short_write_after(memory_temporary, 1500);
         },
         -1, message_bytes(message_cannot_read_input, "board.pcb"), true, old_library},
        {"a layout that is a directory cannot be opened", {"board.pcb", "parts.lib"},
         [&] {
             memory_file_make_directory("board.pcb");
             memory_file_put("parts.lib", old_library);
         },
         -1, message_bytes(message_cannot_open_input, "board.pcb"), true, old_library},
        {"a library that is a directory cannot be created", {"board.pcb", "parts.lib"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_make_directory("parts.lib");
         },
         -1, message_bytes(message_cannot_create_output, "parts.lib"), true, ""},
        {"a read-only library cannot be created", {"board.pcb", "parts.lib", "U", "/A"},
         [&] {
             memory_file_put("board.pcb", layout);
             memory_file_put("parts.lib", old_library);
             memory_file_make_read_only("parts.lib");
         },
         -1, message_bytes(message_cannot_create_output, "parts.lib"), true, old_library},
    };
    for (const run_case &c : cases) {
        memory_files_reset();
        c.prepare();
        run_outcome o = run_words(c.words);
        EXPECT_EQ(o.result, c.result) << c.shows;
        EXPECT_EQ(o.errors, c.errors) << c.shows;
        EXPECT_EQ(o.output, "") << c.shows;
        EXPECT_EQ(memory_file_exists("parts.lib"), c.library_exists) << c.shows;
        if (c.library_exists) {
            EXPECT_EQ(memory_file_get("parts.lib"), c.library) << c.shows;
        }
    }
}

struct piped_case {
    const char *shows;
    std::string layout;
    int64_t piece; // the most bytes one read of the pipe hands over
};

TEST(run, a_layout_through_a_pipe_gives_what_the_same_file_gives) {
    const std::string marked = end_mark_inside_a_read_layout();
    const piped_case cases[] = {
        {"a long layout, a byte at a time", big_layout(), 1},
        {"a long layout, in pieces that straddle the reads", big_layout(), 700},
        {"an end mark inside a read, in small pieces", marked, 7},
        {"an end mark inside a read, in pieces ending before it", marked, 999},
        {"an end mark inside a read, in pieces ending after it", marked, 1010},
        {"an end mark inside a read, in pieces longer than a read", marked, 4096},
    };
    const std::vector<std::vector<const char *>> forms = {
        {"board.pcb", "parts.lib"},
        {"board.pcb", "parts.lib", "U", "/A"},
    };
    for (const piped_case &c : cases) {
        for (const std::vector<const char *> &words : forms) {
            SCOPED_TRACE(std::string(c.shows) + (words.size() == 4 ? ", append" : ", new library"));
            memory_files_reset();
            memory_file_put("board.pcb", c.layout);
            memory_file_put("parts.lib", old_library);
            run_outcome from_file = run_words(words);
            std::string library_from_file = memory_file_get("parts.lib");

            memory_files_reset();
            memory_file_put("board.pcb", c.layout);
            memory_file_make_pipe("board.pcb", c.piece);
            memory_file_put("parts.lib", old_library);
            run_outcome from_pipe = run_words(words);
            EXPECT_EQ(from_pipe.result, from_file.result);
            EXPECT_EQ(from_pipe.errors, from_file.errors);
            EXPECT_EQ(memory_file_get("parts.lib"), library_from_file);
            EXPECT_FALSE(memory_temporary_exists()) << "the copy outlived the run";
        }
    }
}

// A read that fails at any point of either pass: of the layout file, of a
// piped layout, of the copy the second pass reads of it, or a copy that
// cannot be written. Each injected failure first scribbles over the buffer
// it was given, as a real failed read may, so a run that trusted those bytes
// would take lines that never came, or go round for ever. Every run ends
// with the read failure's message, -1 and the library as it was before this
// run wrote (the append open's cut aside) or cut back to where it began
// writing; the first fault that cannot strike gives the converted part.
struct read_fault_form {
    const char *shows;
    std::vector<const char *> words;
    bool library_exists;
    std::string before;   // parts.lib before the run
    std::string untouched; // after a failure before writing began
    std::string cut_back;  // after a failure once writing began
};

struct read_fault_source {
    const char *shows;
    bool piped;
    const char *hurt;      // the file whose reads or writes fail
    bool hurt_writes;      // the copy's writes come up short, rather than its reads failing
    // Faults below this count of bytes strike before the library is written.
    int64_t (*before_writing)(int64_t layout_size);
};

TEST(run, a_failed_read_at_any_point_of_either_pass_is_reported_and_never_a_hang) {
    std::string layout = "[Board]\r\n[DrawItems]\r\nGROUP:U1\r\n";
    for (int i = 0; i < 60; i++)
        layout += (i % 3 == 2 ? "LINE:XS=" + std::to_string(i) + ",YS=7,XE=3,YE=9.5,w\r\n"
                              : "FLSH:X=" + std::to_string(10 + i) + ".25,Y=5,a" + std::to_string(i) + "\r\n");
    layout += "ENDGR:\r\n";
    ASSERT_GT(layout.size(), 1024u) << "each pass reads more than one block";
    const int64_t size = static_cast<int64_t>(layout.size());
    const read_fault_form forms[] = {
        {"two arguments over an old library", {"board.pcb", "parts.lib"}, true, old_library, old_library, ""},
        {"three arguments, a new library", {"board.pcb", "parts.lib", "U"}, false, "", "", ""},
        {"append to an old library", {"board.pcb", "parts.lib", "U", "/A"}, true, old_library + "\x1A\x1A",
         old_library, old_library},
        {"append to a missing library", {"board.pcb", "parts.lib", "U", "/a"}, false, "", "", ""},
    };
    // The section line stands in the first block, so the second search ends
    // with its first read; the header follows.
    const read_fault_source sources[] = {
        {"the layout file", false, "board.pcb", false,
         [](int64_t n) { return n + std::min<int64_t>(n, 1024); }},
        {"a piped layout, whose reads are all the first pass's", true, "board.pcb", false,
         [](int64_t) { return INT64_MAX; }},
        {"the copy of a piped layout, read by the second pass", true, memory_temporary, false,
         [](int64_t n) { return std::min<int64_t>(n, 1024); }},
        {"the copy of a piped layout, which cannot be written", true, memory_temporary, true,
         [](int64_t) { return INT64_MAX; }},
    };
    for (const read_fault_form &form : forms) {
        for (const read_fault_source &source : sources) {
            SCOPED_TRACE(std::string(form.shows) + ", " + source.shows);
            auto prepare = [&] {
                memory_files_reset();
                memory_file_put("board.pcb", layout);
                if (source.piped)
                    memory_file_make_pipe("board.pcb", 300);
                if (form.library_exists)
                    memory_file_put("parts.lib", form.before);
            };
            prepare();
            memory_file_count_read_traffic(source.hurt);
            ASSERT_EQ(run_words(form.words).result, 0);
            const int64_t traffic = source.hurt_writes ? size : memory_file_read_traffic(source.hurt);
            ASSERT_GE(traffic, size);
            const std::string converted = memory_file_get("parts.lib");

            for (int64_t n = 0; n <= traffic; n++) {
                prepare();
                if (source.hurt_writes)
                    memory_file_short_write_after(source.hurt, n);
                else
                    memory_file_fail_reads_after_traffic(source.hurt, n);
                run_outcome o = run_words(form.words);
                if (n == traffic) {
                    ASSERT_EQ(o.result, 0) << "no fault struck";
                    ASSERT_EQ(memory_file_get("parts.lib"), converted);
                    continue;
                }
                ASSERT_EQ(o.result, -1) << "fault after " << n << " bytes";
                ASSERT_EQ(o.errors, message_bytes(message_cannot_read_input, "board.pcb")) << n;
                ASSERT_EQ(o.output, "");
                bool writing_began = n >= source.before_writing(size);
                ASSERT_EQ(memory_file_get("parts.lib"), writing_began ? form.cut_back : form.untouched) << n;
                ASSERT_TRUE(memory_file_exists("parts.lib"));
                ASSERT_FALSE(memory_temporary_exists()) << "the copy outlived the run";
            }
        }
    }
}

TEST(run, a_library_that_cannot_be_emptied_is_never_let_go_and_opened_again) {
    // Were it closed and opened afresh to be emptied, the lock would go for a
    // moment, and a run waiting for it could find its own part emptied away.
    memory_files_reset();
    memory_file_put("board.pcb", "[DrawItems]\r\nFLSH:X=1,Y=2,a\r\n");
    memory_file_put("parts.lib", old_library);
    memory_file_fail_truncate("parts.lib");
    ASSERT_EQ(run_words({"board.pcb", "parts.lib"}).result, -1);
    std::vector<std::string> library_steps;
    for (const std::string &step : memory_file_journal())
        if (step.find("parts.lib") != std::string::npos && step.find("journal") == std::string::npos)
            library_steps.push_back(step);
    EXPECT_EQ(std::count(library_steps.begin(), library_steps.end(), "open parts.lib"), 1);
    EXPECT_EQ(std::count(library_steps.begin(), library_steps.end(), "close parts.lib"), 1);
    ASSERT_FALSE(library_steps.empty());
    EXPECT_EQ(library_steps.back(), "close parts.lib") << "held to the end";
    EXPECT_EQ(memory_file_get("parts.lib"), old_library);
}

TEST(run, a_stop_at_any_look_before_the_commit_point_takes_the_part_back_and_ends_the_run_by_it) {
    // A layout of some 300 KB of item lines, so that the run looks for a stop
    // several times while it writes; then a stop at each look in turn, until
    // the run gets past its last look.
    std::string layout = "[DrawItems]\r\n";
    for (int i = 0; i < 12000; i++)
        layout += "LAND:X=" + std::to_string(i % 997) + ".25,Y=" + std::to_string(i % 101) + ",p\r\n";
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "new library");
        const std::string before = old_library + "\x1A";
        std::string committed;
        int looks = 0;
        for (int look = 1;; look++) {
            SCOPED_TRACE("a stop at look " + std::to_string(look));
            memory_files_reset();
            memory_file_put("board.pcb", layout);
            memory_file_put("parts.lib", before);
            memory_stop_at_look(look, 15);
            run_outcome o = append ? run_words({"board.pcb", "parts.lib", "U", "/A"}) : run_words({"board.pcb", "parts.lib", "U"});
            EXPECT_EQ(o.errors, "");
            EXPECT_FALSE(memory_file_exists("parts.lib-tovrek-journal"));
            if (o.result == 0) {
                committed = memory_file_get("parts.lib");
                looks = look;
                break;
            }
            ASSERT_EQ(o.result, 15);
            ASSERT_EQ(memory_file_get("parts.lib"), append ? old_library : "") << "cut back to where the run began";
            ASSERT_LT(look, 100) << "the run never gets past its looks";
        }
        EXPECT_GT(looks, 4) << "a look every 64 KiB of item lines";
        EXPECT_EQ(committed.rfind(append ? old_library + "GROUP:U\r\nLAND:" : "[Libraries]\r\nGROUP:U\r\nLAND:", 0), 0u);
        EXPECT_EQ(committed.substr(committed.size() - 8), "ENDGR:\r\n");
    }
}

TEST(run, empties_a_new_library_only_right_before_its_header) {
    // The memory layer's journal shows the cut to 0 after both passes have
    // read the layout, the library held alone from its open on, and the
    // stops held and the run's journal on the disk before the first change.
    // A library that is empty already, or was created by the open, is not
    // cut at all.
    struct emptying_case {
        const char *shows;
        bool exists;
        std::string before;
        bool cut;
    };
    const emptying_case cases[] = {
        {"a library that holds a part", true, old_library, true},
        {"a library of 0 bytes", true, "", false},
        {"no library yet", false, "", false},
    };
    for (const emptying_case &c : cases) {
        SCOPED_TRACE(c.shows);
        memory_files_reset();
        memory_file_put("board.pcb", "[DrawItems]\r\nFLSH:X=1,Y=2,a\r\n");
        if (c.exists)
            memory_file_put("parts.lib", c.before);
        ASSERT_EQ(run_words({"board.pcb", "parts.lib"}).result, 0);
        std::vector<std::string> library_steps;
        std::vector<std::string> steps = memory_file_journal();
        for (const std::string &step : steps)
            if (step.find("parts.lib") != std::string::npos && step.find("journal") == std::string::npos)
                library_steps.push_back(step);
        std::vector<std::string> expected = {"open parts.lib", "lock parts.lib"};
        if (c.cut)
            expected.push_back("truncate parts.lib 0");
        auto held = std::find(steps.begin(), steps.end(), "hold stops");
        auto journaled = std::find(steps.begin(), steps.end(), "sync folder of parts.lib-tovrek-journal");
        auto first_change = std::find_if(steps.begin(), steps.end(), [](const std::string &step) {
            return step.rfind("truncate parts.lib", 0) == 0 || step.rfind("write parts.lib ", 0) == 0;
        });
        EXPECT_LT(held, journaled);
        EXPECT_LT(journaled, first_change);
        ASSERT_GT(library_steps.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(library_steps.begin(), library_steps.begin() + expected.size()),
                  expected);
        EXPECT_EQ(library_steps[expected.size()].rfind("write parts.lib ", 0), 0u) << library_steps[expected.size()];
        EXPECT_EQ(memory_file_get("parts.lib"),
                  "[Libraries]\r\nGROUP:parts\r\nFLSH:X=0.000,Y=0.000,a\r\nENDGR:\r\n");
    }
}

// A LF or a CR in a part name would make lines of its own in the library, a
// 0x1A would end the library there for the next append.
TEST(run, refuses_a_part_name_a_library_line_cannot_hold_before_opening_anything) {
    struct name_case {
        std::vector<const char *> words;
        bool refused;
    };
    const name_case cases[] = {
        {{"board.pcb", "parts.lib", "A\nB", "/A"}, true},
        {{"board.pcb", "parts.lib", "A\rB"}, true},
        {{"board.pcb", "parts.lib", "N\x1aX", "/A"}, true},
        {{"board.pcb", "parts.lib", "\n"}, true},
        {{"board.pcb", "p\nq.lib"}, true}, // the name the library argument gives
        {{"board.pcb", "parts.lib", "R1.\n5", "/A"}, false}, // the name ends at the period
        {{"board.pcb", "parts.lib", "\x83\x70\t~\x7f", "/A"}, false},
    };
    for (const name_case &c : cases) {
        SCOPED_TRACE(c.words[2 < c.words.size() ? 2 : 1]);
        memory_files_reset();
        memory_file_put("board.pcb", "[DrawItems]\r\nFLSH:X=1,Y=2,a\r\n");
        memory_file_put("parts.lib", old_library + "\x1A");
        memory_file_put("p\nq.lib", old_library);
        run_outcome o = run_words(c.words);
        if (!c.refused) {
            EXPECT_EQ(o.result, 0);
            continue;
        }
        EXPECT_EQ(o.result, -1);
        EXPECT_EQ(o.errors, message_bytes(message_part_name_unusable));
        EXPECT_EQ(memory_file_get("parts.lib"), old_library + "\x1A");
        EXPECT_EQ(memory_file_get("p\nq.lib"), old_library);
        for (const std::string &step : memory_file_journal())
            EXPECT_NE(step.rfind("open ", 0), 0u) << step;
    }
}

// A run that waits for a library another holds says so once, to a person:
// a pipe or a file, which scripts read, sees nothing.
TEST(run, tells_a_terminal_once_that_it_waits_for_the_library) {
    set_environment("LC_ALL", "ja_JP.SJIS");
    for (bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "a terminal" : "a file");
        memory_files_reset();
        if (terminal)
            memory_file_make_terminal(memory_stderr);
        memory_file_put("board.pcb", "[DrawItems]\r\nFLSH:X=1,Y=2,a\r\n");
        memory_file_put("parts.lib", old_library);
        memory_file_hold_elsewhere("parts.lib", 60); // past the quiet wait of 51 tries
        run_outcome o = run_words({"board.pcb", "parts.lib", "U", "/A"});
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.errors, terminal ? message_bytes(message_waiting_for_library, "parts.lib") : "");
        EXPECT_EQ(memory_file_get("parts.lib"), old_library + "GROUP:U\r\nFLSH:X=0.000,Y=0.000,a\r\nENDGR:\r\n");
    }
    set_environment("LC_ALL", nullptr);
}

// Both passes read the layout through the one stream it was opened on, so a
// file renamed over it meanwhile cannot give the second pass other bytes.
TEST(run, opens_the_layout_once) {
    memory_files_reset();
    memory_file_put("board.pcb", big_layout());
    ASSERT_EQ(run_words({"board.pcb", "parts.lib", "U"}).result, 0);
    int opens = 0;
    for (const std::string &step : memory_file_journal())
        opens += step == "open board.pcb";
    EXPECT_EQ(opens, 1);
}

} // namespace

namespace {

// On a POSIX terminal the program's texts are UTF-8 when the locale reads
// UTF-8 or names no character set (C, POSIX, none set), and Shift-JIS under
// any other locale; the locale's character set is the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty. A pipe or a file always gets
// the Shift-JIS bytes, and on Windows no variable counts at all: a stream
// that is not the console gets them whatever LANG says. A file name in a
// message keeps its bytes either way.
struct encoding_case {
    const char *shows;
    const char *lc_all, *lc_ctype, *lang; // nullptr: not set
    bool terminal;
    bool utf8;
};

// The bytes a message leaves on the error stream in UTF-8: its %s filled,
// its line end as CR LF, as the stream writes every line end.
std::string utf8_message(const program_text &text, const std::string &argument = "") {
    return message_bytes(text.utf8, argument);
}

TEST(run, writes_its_texts_in_the_encoding_the_error_stream_reads) {
    const encoding_case cases[] = {
        {"a terminal, LANG UTF-8", nullptr, nullptr, "ja_JP.UTF-8", true, true},
        {"the codeset spelt utf8", nullptr, nullptr, "en_US.utf8", true, true},
        {"C.UTF-8 in LC_CTYPE, before LANG", nullptr, "C.UTF-8", "ja_JP.SJIS", true, true},
        {"LC_ALL before everything", "ja_JP.SJIS", "C.UTF-8", "ja_JP.UTF-8", true, false},
        {"an empty LC_ALL is passed over", "", nullptr, "de_DE.UTF-8@euro", true, true},
        {"a Shift-JIS locale", nullptr, nullptr, "ja_JP.SJIS", true, false},
        {"no locale at all", nullptr, nullptr, nullptr, true, true},
        {"the C locale", "C", nullptr, "ja_JP.SJIS", true, true},
        {"the POSIX locale", nullptr, "POSIX", nullptr, true, true},
        {"a codeset that only begins like UTF-8", nullptr, nullptr, "xx.UTF-80", true, false},
        {"a locale that only begins like C", nullptr, nullptr, "C-x", true, false},
        {"a pipe or a file, whatever the locale", nullptr, nullptr, "ja_JP.UTF-8", false, false},
        {"a pipe or a file in the C locale", "C", nullptr, nullptr, false, false},
    };
#ifdef _WIN32
    // The memory terminal is no console: Windows takes no locale variable.
    const bool locale_counts = false;
#else
    const bool locale_counts = true;
#endif
    const std::string name = "bo\x83\x70" "ard.pcb"; // a Shift-JIS byte pair in the name
    for (const encoding_case &c : cases) {
        SCOPED_TRACE(c.shows);
        set_environment("LC_ALL", c.lc_all);
        set_environment("LC_CTYPE", c.lc_ctype);
        set_environment("LANG", c.lang);
        memory_files_reset();
        if (c.terminal)
            memory_file_make_terminal(memory_stderr);
        run_outcome o = run_words({name.c_str(), "parts.lib"});
        EXPECT_EQ(o.result, -1);
        const bool utf8 = c.utf8 && locale_counts;
        EXPECT_EQ(o.errors, utf8 ? utf8_message(message_cannot_open_input, name)
                                 : message_bytes(message_cannot_open_input, name));
        memory_files_reset();
        if (c.terminal)
            memory_file_make_terminal(memory_stderr);
        o = run_words({"one word"});
        std::string usage;
        for (int i = 0; i < usage_line_count; i++)
            usage += std::string(utf8 ? usage_lines_utf8[i] : usage_lines_shift_jis[i]) + "\r\n";
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(o.errors, usage);
    }
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        set_environment(variable, nullptr);
}

} // namespace
