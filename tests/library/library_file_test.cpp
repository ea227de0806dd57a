// The library file over the in-memory file layer: the journal of an append
// is on the disk before the library changes and goes only once the part is;
// whatever moment a run is stopped at, the next run on the library, in
// either form, finds it as it was; a journal that is torn or not this
// library's changes nothing; a commit that cannot reach the disk takes its
// part back.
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

// An append of part N onto the old library, stopped at the moment.
left_files append_stopped_at(stop_moment moment) {
    memory_streams_reset();
    memory_file_put(library_path, old_library);
    library_file library;
    EXPECT_EQ(library_open(&library, library_path, true, nullptr), 0);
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

// The library's steps in the memory layer's journal, its own journal's too.
std::vector<std::string> library_steps() {
    std::vector<std::string> steps;
    for (const std::string &step : memory_file_journal())
        if (step.find(library_path) != std::string::npos)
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

TEST(library_file, an_append_has_its_journal_on_the_disk_before_it_changes_the_library_and_drops_it_after) {
    memory_streams_reset();
    memory_file_put(library_path, old_library);
    library_file library;
    ASSERT_EQ(library_open(&library, library_path, true, nullptr), 0);
    ASSERT_EQ(library_find_end(&library), 0);
    EXPECT_TRUE(memory_file_exists(journal_path));
    ASSERT_EQ(library_begin(&library, "N"), 0);
    stream_print(library.file, "%s", item_lines(3).c_str());
    ASSERT_EQ(library_commit(&library), 0);
    EXPECT_EQ(memory_file_get(library_path), old_parts + "GROUP:N\r\n"
                                                 "FLSH:X=0.000,Y=0.000,a\r\nFLSH:X=1.000,Y=0.000,a\r\n"
                                                 "FLSH:X=2.000,Y=0.000,a\r\nENDGR:\r\n");
    EXPECT_FALSE(memory_file_exists(journal_path));
    expect_in_order(library_steps(), {
        "write parts.lib-tovrek-journal ",                         // the journal
        "sync parts.lib-tovrek-journal",                           // on the disk
        "sync folder of parts.lib-tovrek-journal",                 // its name too
        "truncate parts.lib " + std::to_string(old_parts.size()),  // then the cut
        "write parts.lib ",                                        // and the part
        "sync parts.lib",                                          // on the disk
        "remove parts.lib-tovrek-journal",                         // before the lock goes
        "close parts.lib",
    });
}

TEST(library_file, a_failed_append_drops_its_journal_while_it_still_holds_the_library) {
    // Were the lock to go first, a run waiting for it would find the journal
    // and take it for one a stopped run left.
    memory_streams_reset();
    memory_file_put(library_path, old_library);
    library_file library;
    ASSERT_EQ(library_open(&library, library_path, true, nullptr), 0);
    ASSERT_EQ(library_find_end(&library), 0);
    ASSERT_EQ(library_begin(&library, "N"), 0);
    stream_print(library.file, "%s", item_lines(300).c_str());
    library_abandon(&library);
    EXPECT_EQ(memory_file_get(library_path), old_parts);
    EXPECT_FALSE(memory_file_exists(journal_path));
    expect_in_order(library_steps(), {
        "truncate parts.lib " + std::to_string(old_parts.size()),
        "write parts.lib ",
        "truncate parts.lib " + std::to_string(old_parts.size()),
        "remove parts.lib-tovrek-journal",
        "close parts.lib",
    });
}

TEST(library_file, the_next_run_puts_back_the_library_a_stopped_append_left_in_either_form) {
    const stop_moment moments[] = {after_open, after_begin, in_the_part, after_the_last_line};
    for (stop_moment moment : moments) {
        for (bool append : {true, false}) {
            SCOPED_TRACE("stopped at moment " + std::to_string(moment) + (append ? ", then an append" : ", then a new library"));
            left_files left = append_stopped_at(moment);
            ASSERT_TRUE(left.journal_exists);
            if (moment != after_open) {
                ASSERT_NE(left.library, old_library) << "the stop left the library changed";
            }
            start_afresh_on(left);
            library_file library;
            ASSERT_EQ(library_open(&library, library_path, append, nullptr), 0);
            if (!append) {
                EXPECT_FALSE(memory_file_exists(journal_path)) << "the journal outlived its rollback";
            }
            library_abandon(&library);
            // The new form leaves the library as it was; an append keeps its
            // own cut at the logical end.
            EXPECT_EQ(memory_file_get(library_path), append ? old_parts : old_library);
            EXPECT_FALSE(memory_file_exists(journal_path));
        }
    }
}

TEST(library_file, a_journal_that_is_torn_or_of_another_file_changes_nothing_and_goes) {
    const left_files stopped = append_stopped_at(in_the_part);
    const std::string &journal = stopped.journal;
    ASSERT_GT(journal.size(), 64u);
    std::vector<std::pair<std::string, std::string>> journals; // what shows, the journal's bytes
    for (size_t length = 0; length < journal.size(); length++)
        journals.push_back({"cut after " + std::to_string(length) + " bytes", journal.substr(0, length)});
    for (size_t at = 0; at < journal.size(); at++) {
        std::string changed = journal;
        changed[at] = static_cast<char>(changed[at] ^ 0x04);
        journals.push_back({"byte " + std::to_string(at) + " changed", changed});
    }
    // An append on another library stopped there: its journal, renamed.
    memory_streams_reset();
    memory_file_put("other.lib", old_library);
    library_file other;
    ASSERT_EQ(library_open(&other, "other.lib", true, nullptr), 0);
    journals.push_back({"another library's", memory_file_get("other.lib-tovrek-journal")});

    for (const auto &j : journals) {
        SCOPED_TRACE(j.first);
        start_afresh_on({stopped.library, true, j.second});
        library_file library;
        ASSERT_EQ(library_open(&library, library_path, false, nullptr), 0);
        EXPECT_FALSE(memory_file_exists(journal_path));
        library_abandon(&library);
        EXPECT_EQ(memory_file_get(library_path), stopped.library);
    }

    SCOPED_TRACE("a library cut shorter than the journal's cut since");
    start_afresh_on({old_parts.substr(0, 20), true, journal});
    library_file library;
    ASSERT_EQ(library_open(&library, library_path, false, nullptr), 0);
    EXPECT_FALSE(memory_file_exists(journal_path));
    library_abandon(&library);
    EXPECT_EQ(memory_file_get(library_path), old_parts.substr(0, 20));
}

TEST(library_file, a_journal_that_cannot_be_rolled_back_stays_and_the_library_is_not_opened) {
    left_files left = append_stopped_at(in_the_part);
    start_afresh_on(left);
    memory_file_fail_truncate(library_path);
    library_file library;
    EXPECT_EQ(library_open(&library, library_path, true, nullptr), -1);
    EXPECT_TRUE(memory_file_exists(journal_path));
    EXPECT_EQ(memory_file_get(journal_path), left.journal);
}

TEST(library_file, an_append_where_no_journal_can_be_made_goes_on_without_one) {
    memory_streams_reset();
    memory_file_put(library_path, old_library);
    memory_file_refuse_new_files();
    library_file library;
    ASSERT_EQ(library_open(&library, library_path, true, nullptr), 0);
    ASSERT_EQ(library_find_end(&library), 0);
    ASSERT_EQ(library_begin(&library, "N"), 0);
    ASSERT_EQ(library_commit(&library), 0);
    EXPECT_EQ(memory_file_get(library_path), old_parts + "GROUP:N\r\nENDGR:\r\n");
    for (const std::string &step : library_steps())
        EXPECT_EQ(step.find("journal"), std::string::npos) << step;
}

TEST(library_file, a_commit_that_cannot_reach_the_disk_takes_its_part_back) {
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
        EXPECT_EQ(memory_file_get(library_path), append ? old_parts : "");
        EXPECT_FALSE(memory_file_exists(journal_path));
    }
}

std::vector<std::string> waited_for;

void note_waiting(const char *path) {
    waited_for.push_back(path);
}

TEST(library_file, a_run_that_waits_for_the_library_is_told_once) {
    // How many bounded tries find the library held elsewhere, and how often
    // the run is told.
    const std::pair<int, size_t> cases[] = {{0, 0}, {1, 1}, {5, 1}};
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
