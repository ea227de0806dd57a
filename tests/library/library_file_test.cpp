// The library file over the in-memory file layer: the journal of a run is
// on the disk before the library changes and goes only once the part is;
// whatever moment a run is stopped at, the next run on the library, in
// either form, finds it as it was or with a whole part more; a journal that
// is torn or no longer fits changes nothing and goes, and anything else at
// its name stays and refuses the run; a commit that cannot reach the disk
// takes its part back.
//
// A run stopped by kill -9 leaves exactly the bytes its files hold at that
// moment, without what its streams still buffer; a test stops one by taking
// those bytes and starting afresh on them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library.h"
#include "memory_files.h"
#include "stream.h"

namespace {

const char library_path[] = "parts.lib";
const char journal_path[] = "parts.lib-tovrek-journal";
const std::string old_parts = "[Libraries]\r\nGROUP:OLD\r\nFLSH:X=1.000,Y=2.000,z\r\nENDGR:\r\n";
// As a DOS editor saved it: end marks up to the 128-byte record.
const std::string old_library = old_parts + std::string(128 - old_parts.size(), '\x1a');

// The bytes a run leaves where it is stopped.
struct left_files {
    std::string library;
    bool journal_exists;
    std::string journal;
};

left_files stop_here() {
    return {memory_file_get(library_path), memory_file_exists(journal_path), memory_file_get(journal_path)};
}

// A fresh process on those bytes.
void start_afresh_on(const left_files &left) {
    memory_streams_reset();
    memory_file_put(library_path, left.library);
    if (left.journal_exists)
        memory_file_put(journal_path, left.journal);
}

std::string item_lines(int count) {
    std::string lines;
    for (int i = 0; i < count; i++)
        lines += "FLSH:X=" + std::to_string(i) + ".000,Y=0.000,a\n";
    return lines;
}

enum stop_moment { after_open, after_begin, in_the_part, after_the_last_line };

// A run of part N on the old library in either form, stopped at the moment.
left_files run_stopped_at(stop_moment moment, bool append) {
    memory_streams_reset();
    memory_file_put(library_path, old_library);
    library_file library;
    EXPECT_EQ(library_open(&library, library_path, append, nullptr), 0);
    EXPECT_EQ(library_find_end(&library), 0);
    if (moment == after_open)
        return stop_here();
    EXPECT_EQ(library_begin(&library, "N"), 0);
    stream_flush(library.file);
    if (moment == after_begin)
        return stop_here();
    stream_print(library.file, "%s", item_lines(200).c_str());
    stream_flush(library.file);
    if (moment == in_the_part)
        return stop_here();
    stream_print(library.file, "ENDGR:\n");
    EXPECT_EQ(stream_sync(library.file), 0);
    return stop_here();
}

std::string whole_part(bool append, int items) {
    std::string part = append ? old_parts : "[Libraries]\r\n";
    part += "GROUP:N\r\n";
    for (int i = 0; i < items; i++)
        part += "FLSH:X=" + std::to_string(i) + ".000,Y=0.000,a\r\n";
    return part + "ENDGR:\r\n";
}

// The library's steps in the memory layer's journal, its own journal's and
// the stops' too.
std::vector<std::string> library_steps() {
    std::vector<std::string> steps;
    for (const std::string &step : memory_file_journal())
        if (step.find(library_path) != std::string::npos || step.find("stop") != std::string::npos)
            steps.push_back(step);
    return steps;
}

// Whether a step is the given one; one given with a blank at its end stands
// for every step it begins (a write of any count).
bool is_step(const std::string &step, const std::string &given) {
    bool prefix = !given.empty() && given.back() == ' ';
    return prefix ? step.rfind(given, 0) == 0 : step == given;
}

// The steps must come in this order (others may come between them).
void expect_in_order(const std::vector<std::string> &steps, const std::vector<std::string> &in_order) {
    size_t at = 0;
    for (const std::string &given : in_order) {
        while (at < steps.size() && !is_step(steps[at], given))
            at++;
        EXPECT_LT(at, steps.size()) << "no " << given << " after the steps before it";
        at++;
    }
}

size_t count_steps(const std::vector<std::string> &steps, const std::string &given) {
    size_t n = 0;
    for (const std::string &step : steps)
        n += is_step(step, given) ? 1 : 0;
    return n;
}

// A fresh process's library open on the old library, its end found.
bool opened_on_the_old_library(library_file *library, bool append) {
    memory_streams_reset();
    memory_file_put(library_path, old_library);
    return library_open(library, library_path, append, nullptr) == 0 && library_find_end(library) == 0;
}

// Pins I3 and I5: the journal, its name and the stops before the first change; one look, then the commit point.
TEST(library_file, a_run_has_its_journal_on_the_disk_before_it_changes_the_library_and_drops_it_after) {
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "new library");
        library_file library;
        ASSERT_TRUE(opened_on_the_old_library(&library, append));
        EXPECT_FALSE(memory_file_exists(journal_path)) << "nothing is made before the part begins";
        EXPECT_EQ(memory_file_get(library_path), old_library);
        ASSERT_EQ(library_begin(&library, "N"), 0);
        EXPECT_TRUE(memory_file_exists(journal_path));
        stream_print(library.file, "%s", item_lines(3).c_str());
        ASSERT_EQ(library_commit(&library), 0);
        EXPECT_EQ(memory_file_get(library_path), whole_part(append, 3));
        EXPECT_FALSE(memory_file_exists(journal_path));
        std::vector<std::string> steps = library_steps();
        expect_in_order(steps, {
            "hold stops",                                              // a stop waits from here
            "write parts.lib-tovrek-journal ",                         // the journal
            "sync parts.lib-tovrek-journal",                           // on the disk
            "sync folder of parts.lib-tovrek-journal",                 // its name too
            "truncate parts.lib " + std::to_string(append ? old_parts.size() : 0),  // then the cut
            "write parts.lib ",                                        // and the part
            "look for a stop",                                         // the last moment to take it back
            "sync parts.lib",                                          // the commit point
            "remove parts.lib-tovrek-journal",                         // before the lock goes
            "close parts.lib",
        });
        EXPECT_EQ(count_steps(steps, "sync parts.lib") + count_steps(steps, "sync folder of parts.lib") +
                      count_steps(steps, "sync parts.lib-tovrek-journal") +
                      count_steps(steps, "sync folder of parts.lib-tovrek-journal"),
                  3u)
            << "the journal, its name and the library";
    }
}

// Pins I1, I4 and I6.
TEST(library_file, a_failed_run_drops_its_journal_while_it_still_holds_the_library) {
    // Were the lock to go first, a run waiting for it would find the journal
    // and take it for one a stopped run left. An append that fails keeps its
    // cut at the logical end, as one that fails before it begins does.
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "new library");
        library_file library;
        ASSERT_TRUE(opened_on_the_old_library(&library, append));
        ASSERT_EQ(library_begin(&library, "N"), 0);
        stream_print(library.file, "%s", item_lines(300).c_str());
        library_abandon(&library);
        std::string start = std::to_string(append ? old_parts.size() : 0);
        EXPECT_EQ(memory_file_get(library_path), append ? old_parts : "");
        EXPECT_FALSE(memory_file_exists(journal_path));
        expect_in_order(library_steps(), {
            "truncate parts.lib " + start,
            "write parts.lib ",
            "truncate parts.lib " + start,
            "sync parts.lib",
            "remove parts.lib-tovrek-journal",
            "close parts.lib",
        });
    }
}

// Pins I2 and I3: whatever the moment of the stop.
TEST(library_file, the_next_run_takes_back_what_a_stopped_run_left_and_never_a_whole_part) {
    const stop_moment moments[] = {after_open, after_begin, in_the_part, after_the_last_line};
    for (stop_moment moment : moments) {
        for (bool stopped_append : {true, false}) {
            // What the stopped run's library is put back to: as it was, or,
            // for a new library that had begun, empty; a whole part stays.
            std::string put_back = moment == after_the_last_line ? whole_part(stopped_append, 200)
                                   : moment == after_open || stopped_append ? old_library
                                                                            : "";
            for (bool append : {true, false}) {
                SCOPED_TRACE("stopped at moment " + std::to_string(moment) + (stopped_append ? " of an append" : " of a new library") +
                             (append ? ", then an append" : ", then a new library"));
                left_files left = run_stopped_at(moment, stopped_append);
                ASSERT_EQ(left.journal_exists, moment != after_open);
                if (moment != after_open) {
                    ASSERT_NE(left.library, old_library) << "the stop left the library changed";
                }
                start_afresh_on(left);
                library_file library;
                ASSERT_EQ(library_open(&library, library_path, append, nullptr), 0);
                EXPECT_FALSE(memory_file_exists(journal_path)) << "the journal outlived its judgement";
                EXPECT_EQ(memory_file_get(library_path), put_back);
                library_abandon(&library);
                EXPECT_FALSE(memory_file_exists(journal_path));
            }
        }
    }
}

// Pins I2 (journal.h rules 3 to 5).
TEST(library_file, a_torn_or_stale_journal_changes_nothing_and_goes_and_anything_else_stays_and_refuses) {
    const left_files stopped = run_stopped_at(in_the_part, true);
    const std::string &journal = stopped.journal;
    ASSERT_GT(journal.size(), 64u);
    struct planted {
        std::string what;
        std::string library;
        std::string journal;
        bool removed; // else kept, the run refused
    };
    std::vector<planted> cases;
    for (size_t length = 0; length < journal.size(); length++)
        cases.push_back({"cut after " + std::to_string(length) + " bytes", stopped.library, journal.substr(0, length), true});
    for (size_t at = 0; at < journal.size(); at++) {
        std::string changed = journal;
        changed[at] = static_cast<char>(changed[at] ^ 0x04);
        cases.push_back({"byte " + std::to_string(at) + " changed", stopped.library, changed, false});
    }
    cases.push_back({"a user's own file", stopped.library, "my notes\r\n", false});
    // An append on another library stopped there: its journal, renamed.
    memory_streams_reset();
    memory_file_put("other.lib", old_library);
    library_file other;
    ASSERT_EQ(library_open(&other, "other.lib", true, nullptr), 0);
    ASSERT_EQ(library_find_end(&other), 0);
    ASSERT_EQ(library_begin(&other, "N"), 0);
    cases.push_back({"another library's", stopped.library, memory_file_get("other.lib-tovrek-journal"), true});
    // The library as another writer or a restore left it since.
    cases.push_back({"the library cut shorter than the cut", old_parts.substr(0, 20), journal, true});
    std::string restored = old_parts;
    restored[10] = 'X';
    cases.push_back({"an older library copied back", restored + stopped.library.substr(old_parts.size()), journal, true});
    cases.push_back({"a whole part written after the cut", whole_part(true, 2), journal, true});
    cases.push_back({"lines of another program after the cut", old_parts + "GROUP:N\r\nnotes\r\n", journal, true});

    for (const planted &c : cases) {
        SCOPED_TRACE(c.what);
        start_afresh_on({c.library, true, c.journal});
        library_file library;
        if (c.removed) {
            ASSERT_EQ(library_open(&library, library_path, false, nullptr), 0);
            EXPECT_FALSE(memory_file_exists(journal_path));
            library_abandon(&library);
        } else {
            EXPECT_EQ(library_open(&library, library_path, false, nullptr), -1);
            EXPECT_EQ(library.trouble, library_journal_unusable);
            EXPECT_STREQ(journal_name(&library), journal_path);
            EXPECT_EQ(memory_file_get(journal_path), c.journal);
        }
        EXPECT_EQ(memory_file_get(library_path), c.library);
    }
}

// Pins I2 (journal.h rule 2).
TEST(library_file, a_journal_is_applied_only_where_it_grants_no_power_the_folder_does_not) {
    // Who owns the journal, and whether the folder is sticky; the library is
    // user 7's, the run user 8's.
    struct ownership {
        uint64_t journal_owner;
        bool sticky;
        bool applied;
    };
    const ownership cases[] = {
        {7, true, true}, {8, true, true}, {9, true, false}, {9, false, true},
    };
    for (const ownership &c : cases) {
        SCOPED_TRACE("journal of user " + std::to_string(c.journal_owner) + (c.sticky ? ", sticky folder" : ""));
        left_files left = run_stopped_at(in_the_part, true);
        start_afresh_on(left);
        memory_file_set_owner(library_path, 7);
        memory_file_set_owner(journal_path, c.journal_owner);
        memory_set_running_user(8);
        if (c.sticky)
            memory_folder_make_sticky();
        library_file library;
        if (c.applied) {
            ASSERT_EQ(library_open(&library, library_path, true, nullptr), 0);
            EXPECT_EQ(memory_file_get(library_path), old_library);
            EXPECT_FALSE(memory_file_exists(journal_path));
            library_abandon(&library);
        } else {
            EXPECT_EQ(library_open(&library, library_path, true, nullptr), -1);
            EXPECT_EQ(library.trouble, library_journal_unusable);
            EXPECT_EQ(memory_file_get(library_path), left.library);
            EXPECT_EQ(memory_file_get(journal_path), left.journal);
        }
    }
}

TEST(library_file, what_is_no_journal_one_can_read_stays_and_the_library_is_not_changed) {
    for (bool unreadable : {true, false}) {
        SCOPED_TRACE(unreadable ? "unreadable" : "a FIFO, a link, a folder");
        left_files left = run_stopped_at(in_the_part, true);
        start_afresh_on(left);
        if (unreadable)
            memory_file_make_unreadable(journal_path);
        else
            memory_file_make_other_kind(journal_path);
        library_file library;
        EXPECT_EQ(library_open(&library, library_path, true, nullptr), -1);
        EXPECT_EQ(library.trouble, library_journal_unusable);
        EXPECT_EQ(memory_file_get(library_path), left.library);
        EXPECT_TRUE(memory_file_exists(journal_path));
    }
}

TEST(library_file, a_journal_that_cannot_be_rolled_back_stays_and_the_library_is_not_opened) {
    left_files left = run_stopped_at(in_the_part, true);
    start_afresh_on(left);
    memory_file_fail_truncate(library_path);
    library_file library;
    EXPECT_EQ(library_open(&library, library_path, true, nullptr), -1);
    EXPECT_TRUE(memory_file_exists(journal_path));
    EXPECT_EQ(memory_file_get(journal_path), left.journal);
}

// Pins I3.
TEST(library_file, a_run_goes_on_without_a_journal_only_where_the_folder_refuses_one) {
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "new library");
        memory_streams_reset();
        memory_file_put(library_path, old_library);
        memory_file_refuse_new_files();
        library_file library;
        ASSERT_EQ(library_open(&library, library_path, append, nullptr), 0);
        ASSERT_EQ(library_find_end(&library), 0);
        ASSERT_EQ(library_begin(&library, "N"), 0);
        ASSERT_EQ(library_commit(&library), 0);
        EXPECT_EQ(memory_file_get(library_path), whole_part(append, 0));
        for (const std::string &step : library_steps())
            EXPECT_EQ(step.find("journal"), std::string::npos) << step;

        // Any other failure to make it (too many open files, a full disk)
        // refuses the part before the library changes.
        memory_streams_reset();
        memory_file_put(library_path, old_library);
        memory_file_fail_new_files();
        ASSERT_EQ(library_open(&library, library_path, append, nullptr), 0);
        ASSERT_EQ(library_find_end(&library), 0);
        EXPECT_EQ(library_begin(&library, "N"), -1);
        EXPECT_EQ(library.trouble, library_journal_unusable);
        EXPECT_EQ(memory_file_get(library_path), old_library);
        EXPECT_FALSE(memory_file_exists(journal_path));
    }
}

// Pins I6.
TEST(library_file, a_commit_that_cannot_reach_the_disk_takes_its_part_back_and_keeps_the_journal) {
    // The cut back cannot be known on the disk either, so the journal stays
    // for the next run, which puts the library back as it was.
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "new library");
        memory_streams_reset();
        memory_file_put(library_path, old_library);
        memory_file_fail_sync(library_path);
        library_file library;
        ASSERT_EQ(library_open(&library, library_path, append, nullptr), 0);
        ASSERT_EQ(library_find_end(&library), 0);
        ASSERT_EQ(library_begin(&library, "N"), 0);
        stream_print(library.file, "%s", item_lines(50).c_str());
        EXPECT_EQ(library_commit(&library), -1);
        EXPECT_EQ(library.trouble, library_cannot_write);
        EXPECT_EQ(memory_file_get(library_path), append ? old_parts : "");
        ASSERT_TRUE(memory_file_exists(journal_path));
        start_afresh_on(stop_here());
        ASSERT_EQ(library_open(&library, library_path, append, nullptr), 0);
        EXPECT_EQ(memory_file_get(library_path), append ? old_library : "");
        EXPECT_FALSE(memory_file_exists(journal_path));
        library_abandon(&library);
    }
}

// Pins I6.
TEST(library_file, a_cut_back_that_fails_keeps_the_journal_and_the_next_run_puts_the_library_back) {
    // An append onto a library without an end mark cuts nothing as it
    // begins, so the failing cut is the one that would take the part back.
    memory_streams_reset();
    memory_file_put(library_path, old_parts);
    library_file library;
    ASSERT_EQ(library_open(&library, library_path, true, nullptr), 0);
    ASSERT_EQ(library_find_end(&library), 0);
    ASSERT_EQ(library_begin(&library, "N"), 0);
    stream_print(library.file, "%s", item_lines(300).c_str());
    memory_file_fail_truncate(library_path);
    library_abandon(&library);
    ASSERT_TRUE(memory_file_exists(journal_path)) << "the journal went though the part stayed";
    EXPECT_NE(memory_file_get(library_path), old_parts);
    start_afresh_on(stop_here());
    ASSERT_EQ(library_open(&library, library_path, true, nullptr), 0);
    EXPECT_EQ(memory_file_get(library_path), old_parts);
    EXPECT_FALSE(memory_file_exists(journal_path));
    library_abandon(&library);
}

// Pins I5 and I6.
TEST(library_file, a_stop_found_before_the_commit_point_takes_the_part_back_and_one_after_it_is_not_looked_for) {
    for (int look : {1, 2}) {
        SCOPED_TRACE("a stop at look " + std::to_string(look));
        memory_streams_reset();
        memory_file_put(library_path, old_library);
        memory_stop_at_look(look, 15);
        library_file library;
        ASSERT_EQ(library_open(&library, library_path, true, nullptr), 0);
        ASSERT_EQ(library_find_end(&library), 0);
        ASSERT_EQ(library_begin(&library, "N"), 0);
        stream_print(library.file, "%s", item_lines(5).c_str());
        int looks_before = memory_looks_for_a_stop();
        int committed = library_commit(&library);
        EXPECT_EQ(memory_looks_for_a_stop(), looks_before + 1) << "one look, before the sync";
        if (look == 1) {
            EXPECT_EQ(committed, -1);
            EXPECT_EQ(library.stop, 15);
            EXPECT_EQ(memory_file_get(library_path), old_parts);
        } else {
            EXPECT_EQ(committed, 0);
            EXPECT_EQ(library.stop, 0);
            EXPECT_EQ(memory_file_get(library_path), whole_part(true, 5));
        }
        EXPECT_FALSE(memory_file_exists(journal_path));
    }
}

// Where an append's part goes: the end-mark rule as the library applies it.
struct end_mark_case {
    const char *shows;
    bool exists;
    std::string before;
    std::string kept; // what the part follows
};

// Pins I3 (where an append cuts).
TEST(library_file, an_append_cuts_at_the_logical_end_and_only_a_cut_that_shortens_is_made) {
    const std::string lib = "[Libraries]\r\nGROUP:A\r\nENDGR:\r\n";
    const end_mark_case cases[] = {
        {"ends with ENDGR CR LF 0x1A: cut just before the mark", true, lib + "\x1a", lib},
        {"padded with 0x1A to a 128-byte record: cut at the first of them", true,
         lib + std::string(128 - lib.size() % 128, '\x1a'), lib},
        {"padded, of several records", true, std::string(300, 'p') + "\r\n" + std::string(128 - 302 % 128, '\x1a'),
         std::string(300, 'p') + "\r\n"},
        {"more than 128 bytes of 0x1A: cut 128 bytes before the end", true, lib + std::string(200, '\x1a'),
         lib + std::string(72, '\x1a')},
        {"a 0x1A more than 128 bytes before the end: unchanged", true, "old\x1a" + std::string(200, 'b'),
         "old\x1a" + std::string(200, 'b')},
        {"no 0x1A at all: unchanged", true, lib, lib},
        {"missing: created with 0 bytes", false, "", ""},
        {"0 bytes: unchanged", true, "", ""},
        {"fewer than 128 bytes are searched whole", true, "ab\x1a" "cd\x1a" "ef", "ab"},
        {"exactly 128 bytes with the mark first: cut to nothing", true, "\x1a" + std::string(127, 'q'), ""},
        {"129 bytes: the first byte lies outside the search", true, "\x1a\x1a" + std::string(127, 'q'), "\x1a"},
    };
    for (const end_mark_case &c : cases) {
        SCOPED_TRACE(c.shows);
        memory_streams_reset();
        if (c.exists)
            memory_file_put(library_path, c.before);
        library_file library;
        ASSERT_EQ(library_open(&library, library_path, true, nullptr), 0);
        ASSERT_EQ(library_find_end(&library), 0);
        ASSERT_EQ(library_begin(&library, "N"), 0);
        ASSERT_EQ(library_commit(&library), 0);
        EXPECT_EQ(memory_file_get(library_path), c.kept + "GROUP:N\r\nENDGR:\r\n");
        size_t cuts = count_steps(library_steps(), "truncate parts.lib ");
        EXPECT_EQ(cuts, c.kept.size() < c.before.size() ? 1u : 0u);
    }
}

std::vector<std::string> waited_for;

void note_waiting(const char *path) {
    waited_for.push_back(path);
}

// Pins I1.
TEST(library_file, a_run_that_waits_for_the_library_is_told_once) {
    // How many tries find the library held elsewhere, and how often the run
    // is told: the quiet wait of about a second is 51 tries, 20 ms apart.
    const std::pair<int, size_t> cases[] = {{0, 0}, {1, 0}, {50, 0}, {51, 1}, {500, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " tries held elsewhere");
        memory_streams_reset();
        memory_file_put(library_path, old_library);
        memory_file_hold_elsewhere(library_path, c.first);
        waited_for.clear();
        library_file library;
        ASSERT_EQ(library_open(&library, library_path, true, note_waiting), 0);
        EXPECT_EQ(waited_for.size(), c.second);
        for (const std::string &path : waited_for)
            EXPECT_EQ(path, library_path);
        expect_in_order(library_steps(), {"lock parts.lib"});
        library_abandon(&library);
    }
}

} // namespace
