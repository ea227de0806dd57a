// What the built tovrek makes of a journal, on a real disk: every spelling
// of a library reaches the one journal a killed run left; a library copied
// back, recreated or written by another program makes it stale; whatever
// else stands at its name (a FIFO, a link to /dev/zero, a folder, a user's
// file, one that cannot be read, another user's journal in a sticky
// folder) is kept and refuses the run, which never hangs; a layout that
// changes between its two readings is refused; and a stopping signal at
// any system call of a run leaves the library as it was or with its whole
// part, never a committed part ended by the signal.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "children.h"
#include "message_bytes.h"
#include "messages.h"
#include "temp_dir.h"
#include "tovrek_runner.h"

namespace {

const std::string old_parts = "[Libraries]\r\nGROUP:OLD1\r\nFLSH:X=1.000,Y=2.000,z\r\nENDGR:\r\n"
                              "GROUP:OLD2\r\nLAND:X=0.000,Y=0.000,q\r\nENDGR:\r\n";
const std::string old_library = old_parts + std::string(128 - old_parts.size() % 128, '\x1a');

// A layout of some 2 MB: its second reading spans many reads.
std::string layout_text() {
    std::string text = "[Board]\r\n[DrawItems]\r\nGROUP:U1\r\n";
    for (int i = 0; i < 80000; i++)
        text += "LAND:X=" + std::to_string(100 + i % 97) + ".5,Y=" + std::to_string(20 + i / 9) + ",p\r\n";
    return text + "ENDGR:\r\n";
}

const std::string &layout() {
    static const std::string text = layout_text();
    return text;
}

const std::string &part_b() {
    static const std::string part = lone_part(layout(), "B");
    return part;
}

// The folder's path as the system names it (the journal's message uses it).
std::string real_path_of(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

std::string fault_preload() {
    return std::string("LD_PRELOAD=") + FAULT_PRELOAD_LIBRARY;
}

// Runs tovrek with the words and the setup's extras until its library (the
// fault path) has taken 3000 bytes of the part, then sends the signal; the
// wait status. With a resume file the test may let the run go on instead:
// then act() runs while the run waits, and the file is made.
int pause_then(child_setup setup, const std::string &library, int signal_number,
               const std::function<void()> &act = nullptr) {
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0)
        return -1;
    const std::string resume = setup.folder + "/resume";
    setup.notify = told[1];
    setup.environment.insert(setup.environment.end(),
                             {"TOVREK_FAULT_PATH=" + library, "TOVREK_FAULT_OP=pause", "TOVREK_FAULT_AFTER=3000",
                              "TOVREK_FAULT_NOTIFY=" + std::to_string(notify_descriptor),
                              "TOVREK_FAULT_RESUME=" + resume, fault_preload()});
    child run = start(setup);
    close(told[1]);
    bool paused = wait_readable(told[0]);
    close(told[0]);
    EXPECT_TRUE(paused) << "the run never reached its part";
    if (act) {
        act();
        write_bytes(resume, "");
    } else {
        kill(run.pid, signal_number);
    }
    return finish(run);
}

// A run killed in the middle of its part: a torn part and the journal.
void kill_mid_part(const child_setup &setup, const std::string &library) {
    int status = pause_then(setup, library, SIGKILL);
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::string left = read_bytes(library);
    ASSERT_NE(left, old_library);
    ASSERT_EQ(left.find("ENDGR:\r\n", old_parts.size()), std::string::npos) << "the part is not torn";
}

// The names in the folder but the run's captures.
std::vector<std::string> files_in(const std::string &folder) {
    std::vector<std::string> names;
    for (const std::string &name : folder_names(folder))
        if (name.rfind("stdout-", 0) != 0 && name.rfind("stderr-", 0) != 0 && name != "board.pcb" && name != "resume")
            names.push_back(name);
    return names;
}

class journal_trust : public ::testing::Test {
protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

// One library under many names: the killed run's spelling, then the next.
struct spelling_case {
    const char *shows;
    std::string library;    // the file itself, in the folder
    std::string killed_as;  // the name the killed run was given
    std::string next_as;    // the name the next run is given
    bool killed_on_stdout;  // the killed run writes /dev/stdout, a descriptor on the library
};

TEST_F(journal_trust, every_spelling_of_a_library_finds_the_journal_a_killed_run_left) {
    const std::string long_name = std::string(246, 'x') + ".lib"; // 250 bytes: no room for the suffix
    const spelling_case cases[] = {
        {"through a link, then by the real name", "parts.lib", "link.lib", "parts.lib", false},
        {"by the real name, then through a link", "parts.lib", "parts.lib", "link.lib", false},
        {"by a full path, then by ./", "parts.lib", "", "./parts.lib", false},
        {"as /dev/stdout redirected to it, then by name", "parts.lib", "/dev/stdout", "parts.lib", true},
        {"a base name of 250 bytes", long_name, long_name, long_name, false},
    };
    for (const spelling_case &c : cases) {
        SCOPED_TRACE(c.shows);
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), layout());
        write_bytes(dir.file(c.library), old_library);
        ASSERT_EQ(symlink(c.library.c_str(), dir.file("link.lib").c_str()), 0);
        std::string killed_as = c.killed_as.empty() ? dir.file(c.library) : c.killed_as;
        child_setup setup{dir.path, {"board.pcb", killed_as, "A", "/A"}};
        int library_fd = -1;
        if (c.killed_on_stdout) {
            library_fd = open_or_fail(dir.file(c.library), O_WRONLY);
            setup.output = library_fd;
        }
        kill_mid_part(setup, dir.file(c.library));
        if (library_fd >= 0)
            close(library_fd);
        std::vector<std::string> left = files_in(dir.path);
        EXPECT_EQ(left.size(), 3u) << "the library, the link and one journal beside the library";

        tovrek_run next = run_tovrek(dir.path, {"board.pcb", c.next_as, "B", "/A"});
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(next.errors, "");
        EXPECT_EQ(read_bytes(dir.file(c.library)), old_parts + part_b()) << "the torn part was built on";
        EXPECT_EQ(files_in(dir.path).size(), 2u) << "a journal stayed";
    }
}

// What happened to the library after the kill, before the next run.
struct since_case {
    const char *shows;
    std::function<std::string(const temp_dir &, const std::string &left)> change; // the library's bytes now
};

TEST_F(journal_trust, a_journal_that_no_longer_fits_its_library_is_removed_and_takes_nothing_away) {
    const std::string backup_parts = old_parts + "GROUP:OLD3\r\nFLSH:X=5.000,Y=5.000,k\r\nENDGR:\r\n"
                                                 "GROUP:OLD4\r\nLINE:XS=0.000,YS=0.000,XE=1.000,YE=1.000,w\r\nENDGR:\r\n";
    const since_case cases[] = {
        {"a backup copied back over it (cp keeps the file)",
         [&](const temp_dir &dir, const std::string &) {
             write_bytes(dir.file("parts.lib"), backup_parts + "\x1a");
             return backup_parts;
         }},
        {"removed and made anew",
         [&](const temp_dir &dir, const std::string &) {
             unlink(dir.file("parts.lib").c_str());
             write_bytes(dir.file("parts.lib"), backup_parts);
             return backup_parts;
         }},
        {"another program appended to it (cat x >> parts.lib)",
         [&](const temp_dir &dir, const std::string &left) {
             std::ofstream(dir.file("parts.lib"), std::ios::binary | std::ios::app) << "\r\nnotes of mine\r\n";
             return left + "\r\nnotes of mine\r\n";
         }},
    };
    for (const since_case &c : cases) {
        SCOPED_TRACE(c.shows);
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), layout());
        write_bytes(dir.file("parts.lib"), old_library);
        kill_mid_part({dir.path, {"board.pcb", "parts.lib", "A", "/A"}}, dir.file("parts.lib"));
        ASSERT_TRUE(file_exists(dir.file("parts.lib-tovrek-journal")));
        std::string now = c.change(dir, read_bytes(dir.file("parts.lib")));
        tovrek_run next = run_tovrek(dir.path, {"board.pcb", "parts.lib", "B", "/A"});
        EXPECT_EQ(next.status, 0);
        EXPECT_EQ(next.errors, "");
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), now + part_b());
        EXPECT_FALSE(file_exists(dir.file("parts.lib-tovrek-journal")));
    }
}

// Something at the journal's name that is no journal this run may apply.
struct planted_case {
    const char *shows;
    std::function<void(const std::string &journal)> plant;
    std::function<bool(const std::string &journal)> still_there;
    int user; // the next run's user (root's tests only), or -1
};

bool is_kind(const std::string &path, mode_t kind) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

TEST_F(journal_trust, whatever_else_stands_at_the_journals_name_is_kept_and_refuses_the_run_before_the_library_changes) {
    const std::string notes = "my own notes, kept under this name\r\n";
    std::vector<planted_case> cases = {
        {"a FIFO", [](const std::string &j) { ASSERT_EQ(mkfifo(j.c_str(), 0666), 0); },
         [](const std::string &j) { return is_kind(j, S_IFIFO); }, -1},
        {"a link to /dev/zero", [](const std::string &j) { ASSERT_EQ(symlink("/dev/zero", j.c_str()), 0); },
         [](const std::string &j) { return is_kind(j, S_IFLNK); }, -1},
        {"a folder", [](const std::string &j) { ASSERT_EQ(mkdir(j.c_str(), 0777), 0); },
         [](const std::string &j) { return is_kind(j, S_IFDIR); }, -1},
        {"a user's own file", [&](const std::string &j) { write_bytes(j, notes); },
         [&](const std::string &j) { return read_bytes(j) == notes; }, -1},
        // Permissions do not bind root: as root the run is another user's.
        {"a journal that cannot be read",
         [](const std::string &j) {
             write_bytes(j, "tovrek journal 2\n");
             ASSERT_EQ(chmod(j.c_str(), 0), 0);
         },
         [](const std::string &j) { return is_kind(j, S_IFREG); }, getuid() == 0 ? 4001 : -1},
    };
    for (const planted_case &c : cases) {
        SCOPED_TRACE(c.shows);
        temp_dir dir;
        ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
        write_bytes(dir.file("board.pcb"), layout());
        write_bytes(dir.file("parts.lib"), old_library);
        if (c.user >= 0) {
            ASSERT_EQ(chown(dir.file("parts.lib").c_str(), static_cast<uid_t>(c.user), static_cast<gid_t>(c.user)), 0);
            ASSERT_EQ(chmod(dir.file("board.pcb").c_str(), 0644), 0);
        }
        const std::string journal = dir.file("parts.lib-tovrek-journal");
        c.plant(journal);
        child_setup setup{dir.path, {"board.pcb", "parts.lib", "B", "/A"}};
        setup.user = c.user;
        child run = start(setup);
        EXPECT_EQ(exit_status(finish(run)), 255) << "within the wait limit, without hanging";
        EXPECT_EQ(errors_of(run), message_bytes(message_journal_unusable, real_path_of(dir.path) + "/parts.lib-tovrek-journal"));
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), old_library) << "the library changed";
        EXPECT_TRUE(c.still_there(journal)) << "what stood at the journal's name was changed or removed";
        if (is_kind(journal, S_IFDIR))
            rmdir(journal.c_str());
        else
            unlink(journal.c_str());
    }
}

TEST_F(journal_trust, a_run_with_no_descriptor_left_for_its_journal_refuses_before_the_library_changes) {
    // Three standard streams, the layout and the library: nothing is left
    // for the journal, and the run must not go on unprotected.
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), layout());
    write_bytes(dir.file("parts.lib"), old_library);
    child_setup setup{dir.path, {"board.pcb", "parts.lib", "B", "/A"}};
    setup.wrapper = {"sh", "-c", "ulimit -n 5 && exec \"$0\" \"$@\""};
    child run = start(setup);
    EXPECT_EQ(exit_status(finish(run)), 255);
    EXPECT_EQ(errors_of(run), message_bytes(message_journal_unusable, real_path_of(dir.path) + "/parts.lib-tovrek-journal"));
    EXPECT_EQ(read_bytes(dir.file("parts.lib")), old_library);
    EXPECT_FALSE(file_exists(dir.file("parts.lib-tovrek-journal")));
}

// Who owns a killed run's journal in a folder with the sticky bit, and who
// runs next; the library is user 4001's. Root only: it takes other users.
struct owner_case {
    const char *shows;
    int journal_owner;
    int next_user;
    bool applied;
};

TEST_F(journal_trust, in_a_sticky_folder_a_journal_of_neither_the_librarys_owner_nor_the_runner_is_no_lever) {
    if (getuid() != 0)
        GTEST_SKIP() << "needs root, to run as other users";
    const owner_case cases[] = {
        {"planted by a third user, next run by root", 4002, 0, false},
        {"planted by a third user, next run by the library's owner", 4002, 4001, false},
        {"the library owner's, next run by root", 4001, 0, true},
        {"the runner's own, the library another's", 4002, 4002, true},
    };
    for (const owner_case &c : cases) {
        SCOPED_TRACE(c.shows);
        temp_dir dir;
        ASSERT_EQ(chmod(dir.path.c_str(), 01777), 0);
        write_bytes(dir.file("board.pcb"), layout());
        ASSERT_EQ(chmod(dir.file("board.pcb").c_str(), 0644), 0);
        write_bytes(dir.file("parts.lib"), old_library);
        ASSERT_EQ(chown(dir.file("parts.lib").c_str(), 4001, 4001), 0);
        ASSERT_EQ(chmod(dir.file("parts.lib").c_str(), 0666), 0);
        child_setup killed{dir.path, {"board.pcb", "parts.lib", "A", "/A"}};
        killed.user = 4001;
        kill_mid_part(killed, dir.file("parts.lib"));
        const std::string journal = dir.file("parts.lib-tovrek-journal");
        ASSERT_TRUE(file_exists(journal));
        ASSERT_EQ(chown(journal.c_str(), static_cast<uid_t>(c.journal_owner), static_cast<gid_t>(c.journal_owner)), 0);
        ASSERT_EQ(chmod(journal.c_str(), 0644), 0);
        const std::string torn = read_bytes(dir.file("parts.lib"));
        const std::string journal_bytes = read_bytes(journal);
        child_setup next{dir.path, {"board.pcb", "parts.lib", "B", "/A"}};
        next.user = c.next_user == 0 ? -1 : c.next_user;
        child run = start(next);
        int status = exit_status(finish(run));
        if (c.applied) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(read_bytes(dir.file("parts.lib")), old_parts + part_b());
            EXPECT_FALSE(file_exists(journal));
        } else {
            EXPECT_EQ(status, 255);
            EXPECT_EQ(errors_of(run), message_bytes(message_journal_unusable, real_path_of(dir.path) + "/parts.lib-tovrek-journal"));
            EXPECT_EQ(read_bytes(dir.file("parts.lib")), torn);
            EXPECT_EQ(read_bytes(journal), journal_bytes);
        }
    }
}

TEST_F(journal_trust, a_journal_is_made_with_the_librarys_permission_bits) {
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), layout());
    write_bytes(dir.file("parts.lib"), old_library);
    ASSERT_EQ(chmod(dir.file("parts.lib").c_str(), 0664), 0);
    child_setup setup{dir.path, {"board.pcb", "parts.lib", "A", "/A"}};
    setup.wrapper = {"sh", "-c", "umask 077 && exec \"$0\" \"$@\""};
    kill_mid_part(setup, dir.file("parts.lib"));
    struct stat st;
    ASSERT_EQ(stat(dir.file("parts.lib-tovrek-journal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u) << "a colleague who may write the library may read its journal";
}

// How the layout changes while the run writes its part.
struct changed_layout_case {
    const char *shows;
    std::function<void(const std::string &path)> change;
};

TEST_F(journal_trust, a_layout_that_changes_between_its_two_readings_is_refused_and_the_part_taken_back) {
    const changed_layout_case cases[] = {
        {"it grew", [](const std::string &p) {
             std::ofstream(p, std::ios::binary | std::ios::app) << "LAND:X=0.5,Y=0.5,late\r\n";
         }},
        {"it shrank", [](const std::string &p) { ASSERT_EQ(truncate(p.c_str(), 1000000), 0); }},
        {"a byte changed near its end", [](const std::string &p) {
             std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
             f.seekp(-20, std::ios::end);
             f.put('7');
         }},
    };
    for (const changed_layout_case &c : cases) {
        for (bool append : {true, false}) {
            SCOPED_TRACE(std::string(c.shows) + (append ? ", append" : ", new library"));
            temp_dir dir;
            write_bytes(dir.file("board.pcb"), layout());
            write_bytes(dir.file("parts.lib"), old_library);
            child_setup setup{dir.path, {"board.pcb", "parts.lib", "U"}};
            if (append)
                setup.words.push_back("/A");
            const std::string errors = dir.file("errors");
            int errors_fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(errors_fd, 0);
            setup.errors = errors_fd;
            int status = pause_then(setup, dir.file("parts.lib"), 0, [&] { c.change(dir.file("board.pcb")); });
            close(errors_fd);
            EXPECT_EQ(exit_status(status), 255);
            EXPECT_EQ(read_bytes(errors), message_bytes(message_cannot_read_input, "board.pcb"));
            EXPECT_EQ(read_bytes(dir.file("parts.lib")), append ? old_parts : "");
            EXPECT_FALSE(file_exists(dir.file("parts.lib-tovrek-journal")));
        }
    }
}

// The system calls of a run as strace lists them: each one's name and line.
struct system_call {
    std::string name;
    std::string line;
};

std::vector<system_call> system_calls_of(const std::string &trace) {
    std::vector<system_call> calls;
    std::istringstream lines(read_bytes(trace));
    std::string line;
    while (std::getline(lines, line)) {
        size_t open = line.find('(');
        if (open == std::string::npos || line.rfind("+++", 0) == 0 || line.rfind("---", 0) == 0)
            continue;
        calls.push_back({line.substr(0, open), line});
    }
    return calls;
}

// The call that holds the stops: the last block of signals before the
// journal is made (the run blocks the signals of its failed writes first).
size_t hold_of_stops(const std::vector<system_call> &calls) {
    size_t hold = calls.size();
    for (size_t i = 0; i < calls.size(); i++) {
        if (calls[i].name == "rt_sigprocmask" && calls[i].line.find("SIG_BLOCK") != std::string::npos)
            hold = i;
        if (calls[i].line.find("-tovrek-journal\", O_RDWR|O_CREAT") != std::string::npos)
            return hold;
    }
    return calls.size();
}

bool strace_works() {
    return std::system("strace -o /dev/null true >/dev/null 2>&1") == 0;
}

TEST_F(journal_trust, a_stopping_signal_at_any_system_call_leaves_the_old_library_or_the_whole_part) {
    if (!strace_works())
        GTEST_SKIP() << "strace is missing or cannot trace here";
    // A sanitized build's leak check cannot run under a tracer.
    const std::string no_leak_check = "ASAN_OPTIONS=detect_leaks=0";
    // A small layout, so that the run has few calls; a signal is sent at
    // each call in turn, from the hold of the stops to the exit.
    std::string small = "[DrawItems]\r\n";
    for (int i = 0; i < 3000; i++)
        small += "FLSH:X=" + std::to_string(i % 50) + ",Y=" + std::to_string(i / 50) + ",a\r\n";
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "new library");
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), small);
        std::vector<std::string> words = {"board.pcb", "parts.lib", "U"};
        if (append)
            words.push_back("/A");
        write_bytes(dir.file("parts.lib"), old_library);
        child_setup traced{dir.path, words};
        traced.wrapper = {"strace", "-o", dir.file("trace")};
        traced.environment = {no_leak_check};
        ASSERT_EQ(exit_status(finish(start(traced))), 0);
        const std::string whole = read_bytes(dir.file("parts.lib"));
        std::vector<system_call> calls = system_calls_of(dir.file("trace"));
        // From the hold of the stops, and which call commits the part.
        size_t first = hold_of_stops(calls), commit = calls.size();
        for (size_t i = 0; i < calls.size(); i++)
            if (calls[i].name == "fsync")
                commit = i; // the last: the library's, after the journal's
        ASSERT_LT(first, commit);
        int stopped = 0;
        for (size_t k = first; k < calls.size(); k++) {
            size_t occurrence = 0;
            for (size_t i = 0; i <= k; i++)
                occurrence += calls[i].name == calls[k].name ? 1 : 0;
            SCOPED_TRACE("SIGTERM at call " + std::to_string(k) + ", " + calls[k].line);
            write_bytes(dir.file("parts.lib"), old_library);
            child_setup setup{dir.path, words};
            setup.wrapper = {"strace", "-o", "/dev/null", "-e",
                             "inject=" + calls[k].name + ":signal=SIGTERM:when=" + std::to_string(occurrence)};
            setup.environment = {no_leak_check};
            child run = start(setup);
            int status = finish(run);
            ASSERT_GE(status, 0);
            std::string library = read_bytes(dir.file("parts.lib"));
            ASSERT_FALSE(file_exists(dir.file("parts.lib-tovrek-journal")));
            // strace ends as its program did: by the signal it re-raises, or
            // with the status.
            if (exit_status(status) == 0) {
                ASSERT_EQ(library, whole);
                continue;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
            ASSERT_LT(k, commit) << "a run ended by a signal at or after its commit point";
            ASSERT_EQ(library, append ? old_parts : "");
            stopped++;
        }
        EXPECT_GT(stopped, 0) << "no signal came before the commit point";
    }
}


// The library a lone run of the words leaves, from the bytes given.
std::string library_after(const std::string &library, const std::string &layout_bytes,
                          const std::vector<std::string> &words) {
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), layout_bytes);
    write_bytes(dir.file("parts.lib"), library);
    child_setup alone{dir.path, words};
    EXPECT_EQ(exit_status(finish(start(alone))), 0);
    return read_bytes(dir.file("parts.lib"));
}

// A crash is what no run can act on: the process gone between two of its
// system calls, its journal and whatever of its writes the system took left
// as they stood. Each such point of a run, from the hold of its stops (the
// last call before its first change) to its exit, is made by a SIGKILL at
// the call after it; the next run then finds the journal and must leave the
// library as if the killed run had never begun or had ended whole. A power
// cut adds the loss of what was not synced; that is reasoned in
// CONTRIBUTING (What protects what), as no disk here can be cut.
TEST_F(journal_trust, a_crash_between_any_two_system_calls_is_undone_or_kept_whole_by_the_next_run) {
    if (!strace_works())
        GTEST_SKIP() << "strace is missing or cannot trace here";
    const std::string no_leak_check = "ASAN_OPTIONS=detect_leaks=0";
    std::string small = "[DrawItems]\r\n";
    for (int i = 0; i < 3000; i++)
        small += "LAND:X=" + std::to_string(i % 40) + ",Y=" + std::to_string(i / 40) + ",k\r\n";
    const std::vector<std::string> next_words = {"board.pcb", "parts.lib", "NEXT", "/A"};
    for (bool append : {true, false}) {
        SCOPED_TRACE(append ? "append" : "new library");
        std::vector<std::string> words = {"board.pcb", "parts.lib", "U"};
        if (append)
            words.push_back("/A");
        const std::string whole = library_after(old_library, small, words);
        // What the next run makes of each state the killed one may leave: a
        // taken-back append leaves the library as it was; a new library's
        // part begins at 0, so a taken-back one leaves the library as it
        // was or, once cut, empty.
        const std::string undone = library_after(old_library, small, next_words);
        const std::string emptied = append ? undone : library_after("", small, next_words);
        const std::string kept = library_after(whole, small, next_words);
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), small);
        write_bytes(dir.file("parts.lib"), old_library);
        child_setup traced{dir.path, words};
        traced.wrapper = {"strace", "-o", dir.file("trace")};
        traced.environment = {no_leak_check};
        ASSERT_EQ(exit_status(finish(start(traced))), 0);
        std::vector<system_call> calls = system_calls_of(dir.file("trace"));
        size_t first = hold_of_stops(calls) + 1;
        ASSERT_LT(first, calls.size()) << "no hold of the stops in the trace";
        int undone_runs = 0, kept_runs = 0;
        for (size_t k = first; k < calls.size(); k++) {
            size_t occurrence = 0;
            for (size_t i = 0; i <= k; i++)
                occurrence += calls[i].name == calls[k].name ? 1 : 0;
            SCOPED_TRACE("killed at call " + std::to_string(k) + ", " + calls[k].line);
            write_bytes(dir.file("parts.lib"), old_library);
            child_setup setup{dir.path, words};
            setup.wrapper = {"strace", "-o", "/dev/null", "-e",
                             "inject=" + calls[k].name + ":signal=SIGKILL:when=" + std::to_string(occurrence)};
            setup.environment = {no_leak_check};
            int status = finish(start(setup));
            ASSERT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "wait status " << status;
            child_setup next{dir.path, next_words};
            next.environment = {no_leak_check};
            ASSERT_EQ(exit_status(finish(start(next))), 0);
            ASSERT_FALSE(file_exists(dir.file("parts.lib-tovrek-journal")));
            std::string library = read_bytes(dir.file("parts.lib"));
            ASSERT_TRUE(library == undone || library == emptied || library == kept)
                << "the next run left " << library.size() << " bytes";
            (library == kept ? kept_runs : undone_runs)++;
        }
        EXPECT_GT(undone_runs, 0) << "no crash point before the commit";
        EXPECT_GT(kept_runs, 0) << "no crash point after the commit";
    }
}

// The facts of a run are taken once: no descriptor is asked for its kind
// twice while open, none read again after a read that met its end before it
// moves, and the run's own calls (from the look at its standard handles to
// its exit, so that the loader's, which the system decides, do not count)
// stay within what a tiny run needs.
TEST_F(journal_trust, a_tiny_run_takes_each_fact_once) {
    if (!strace_works())
        GTEST_SKIP() << "strace is missing or cannot trace here";
    struct budget_case {
        const char *shows;
        std::vector<std::string> words;
        size_t own_calls;
    };
    const budget_case cases[] = {
        {"new library", {"board.pcb", "parts.lib"}, 40},
        {"append", {"board.pcb", "parts.lib", "R2", "/A"}, 46},
    };
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), read_bytes(std::string(TOVREK_EXAMPLES) + "/board.pcb"));
    for (const budget_case &c : cases) {
        SCOPED_TRACE(c.shows);
        child_setup traced{dir.path, c.words};
        traced.wrapper = {"strace", "-o", dir.file("trace")};
        traced.environment = {"ASAN_OPTIONS=detect_leaks=0"};
        ASSERT_EQ(exit_status(finish(start(traced))), 0);
        std::vector<system_call> calls = system_calls_of(dir.file("trace"));
        size_t own = calls.size();
        for (size_t i = 0; i < calls.size() && own == calls.size(); i++)
            if (calls[i].line.find("newfstatat(0, \"\"") != std::string::npos ||
                calls[i].line.find("fstat(0,") != std::string::npos)
                own = i;
        ASSERT_LT(own, calls.size()) << "no look at the standard input";
        std::map<std::string, int> asked, ended;
        std::string trail;
        for (size_t i = own; i < calls.size(); i++) {
            const system_call &call = calls[i];
            trail += call.line + "\n";
            size_t open = call.line.find('(');
            std::string descriptor = call.line.substr(open + 1, call.line.find_first_of(",)", open) - open - 1);
            if (call.name == "close")
                asked.erase(descriptor);
            if (call.name == "close" || call.name == "lseek")
                ended.erase(descriptor);
            if (call.name == "newfstatat" && call.line.find("AT_EMPTY_PATH") != std::string::npos) {
                EXPECT_EQ(++asked[descriptor], 1) << "descriptor " << descriptor << " asked again:\n" << trail;
            }
            if (call.name == "read") {
                EXPECT_EQ(ended[descriptor], 0) << "descriptor " << descriptor << " read past its end:\n" << trail;
                if (call.line.rfind("= 0") == call.line.size() - 3)
                    ended[descriptor] = 1;
            }
        }
#ifndef __SANITIZE_ADDRESS__ // whose runtime makes calls of its own at the exit
        EXPECT_LE(calls.size() - own, c.own_calls) << trail;
#endif
    }
}
} // namespace
