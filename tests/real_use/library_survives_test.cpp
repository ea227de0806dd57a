// The library survives any stop of a run: kill -9 or a signal the run
// catches at a random moment of an append, each followed by another append;
// many appends at once with some of them killed; a journal a killed run of
// either form left, which the next run of either form rolls back. And what keeps a library sound before it
// is touched: part names that would break it are refused, and a run that
// waits for a library another holds says so once, on a terminal only; a
// terminal reads the messages in UTF-8 whatever locale the run was given but
// one of another character set.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "children.h"
#include "message_bytes.h"
#include "messages.h"
#include "temp_dir.h"
#include "tovrek_runner.h"

namespace {

// A part long enough that writing it takes most of a run, and that the run
// writes it in many blocks.
std::string layout_text() {
    std::string text = "[Board]\r\nName=survives\r\n[DrawItems]\r\nGROUP:U1\r\n";
    for (int i = 0; i < 40000; i++)
        text += "LINE:XS=" + std::to_string(100 + i % 89) + ".25,YS=" + std::to_string(50 + i / 9) +
                ",XE=" + std::to_string(300 + i % 13) + ".5,YE=" + std::to_string(70 + i % 101) + ",w" +
                std::to_string(i % 7) + "\r\n";
    return text + "ENDGR:\r\n";
}

// A library of several parts, as a DOS editor saved it: end marks up to its
// 128-byte record.
const std::string old_parts = "[Libraries]\r\nGROUP:OLD1\r\nFLSH:X=1.000,Y=2.000,z\r\nENDGR:\r\n"
                              "GROUP:OLD2\r\nLAND:X=0.000,Y=0.000,q\r\nENDGR:\r\n";
const std::string old_library = old_parts + std::string(128 - old_parts.size() % 128, '\x1a');

const char journal_name[] = "parts.lib-tovrek-journal";

bool begins_with(const std::string &text, const std::string &start) {
    return text.compare(0, start.size(), start) == 0;
}

int milliseconds_since(std::chrono::steady_clock::time_point t) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

// How long an append of the layout takes here, start to end: the slowest of
// three, so that random moments within it reach every part of a run.
int append_time_ms(const std::string &layout) {
    int slowest = 1;
    for (int i = 0; i < 3; i++) {
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), layout);
        write_bytes(dir.file("parts.lib"), old_library);
        auto began = std::chrono::steady_clock::now();
        child run = start({dir.path, {"board.pcb", "parts.lib", "A", "/A"}});
        EXPECT_EQ(exit_status(finish(run)), 0);
        slowest = std::max(slowest, milliseconds_since(began));
    }
    return slowest;
}

// What a stopped append A left of the library before the next run.
enum left_state { left_as_it_was, left_cut_at_its_end, left_whole, left_torn };

left_state state_of(const std::string &library, const std::string &part_a) {
    if (library == old_library)
        return left_as_it_was;
    if (library == old_parts)
        return left_cut_at_its_end;
    if (library == old_parts + part_a)
        return left_whole;
    return left_torn;
}

// Whether the child has ended; its wait status then in *status.
bool ended(const child &c, int *status) {
    return waitpid(c.pid, status, WNOHANG) == c.pid;
}

long long size_of(const std::string &path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Stops the run when the library has grown to at least size bytes (it is
// then writing its part, whatever the machine's load), or earlier when
// that takes longer than the limit. The wait status, or -1 when the run
// did not end in time.
int stop_when_grown_to(const child &c, const std::string &library, long long size, int signal_number) {
    auto began = std::chrono::steady_clock::now();
    int status = 0;
    while (!ended(c, &status)) {
        if (size_of(library) >= size || milliseconds_since(began) > wait_limit_ms) {
            kill(c.pid, signal_number);
            return finish(c);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return status;
}

// Runs the append until it has written `written` bytes of its part into the
// library, held there by the fault library's pause, then sends the signal:
// the wait status. Aimed so, the signal comes while the part is written
// however busy the machine is, where a test that watched the library grow
// could see it only after the run had ended.
int stop_when_written(child_setup setup, const std::string &library, long long written, int signal_number) {
    int told[2];
    if (pipe2(told, O_CLOEXEC) != 0)
        return -1;
    setup.notify = told[1];
    setup.environment = {"TOVREK_FAULT_PATH=" + library, "TOVREK_FAULT_OP=pause",
                         "TOVREK_FAULT_AFTER=" + std::to_string(written),
                         "TOVREK_FAULT_NOTIFY=" + std::to_string(notify_descriptor),
                         std::string("LD_PRELOAD=") + FAULT_PRELOAD_LIBRARY};
    child c = start(setup);
    close(told[1]);
    bool paused = wait_readable(told[0]);
    close(told[0]);
    EXPECT_TRUE(paused) << "the run never reached byte " << written << " of its part";
    kill(c.pid, signal_number);
    return finish(c);
}

// 100 appends stopped by the signal, each followed by an append that runs
// to its end. The second run must always succeed and leave the old parts
// and whole new parts only. A third of the stops come at a random moment of
// a run's time (its start, its first pass, its journal), the rest when the
// run has written a random length of its part, held there by the fault
// library's pause: so each trial finds
// its own moment, however slow the machine is just then, and every stage of
// a run is reached.
void stop_appends_at_random_moments(int signal_number) {
    const std::string layout = layout_text();
    const std::string part_a = lone_part(layout, "A");
    const std::string part_b = lone_part(layout, "B");
    const int run_ms = append_time_ms(layout);
    std::mt19937 random(static_cast<unsigned>(signal_number) * 7919u);
    std::uniform_int_distribution<int> moment_us(0, run_ms * 1000);
    std::uniform_int_distribution<long long> grown_by(1, static_cast<long long>(part_a.size()));
    const int trials = 100;
    int torn = 0, in_the_part = 0;
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), layout);
    for (int trial = 0; trial < trials; trial++) {
        bool by_time = trial % 3 == 0;
        int at_us = moment_us(random);
        long long written = grown_by(random) - 1;
        SCOPED_TRACE("trial " + std::to_string(trial) +
                     (by_time ? ", the signal after " + std::to_string(at_us) + " us of " + std::to_string(run_ms) + " ms"
                              : ", the signal at byte " + std::to_string(written) + " of the part"));
        write_bytes(dir.file("parts.lib"), old_library);
        const child_setup append_a{dir.path, {"board.pcb", "parts.lib", "A", "/A"}};
        int status;
        if (by_time) {
            child a = start(append_a);
            std::this_thread::sleep_for(std::chrono::microseconds(at_us));
            kill(a.pid, signal_number);
            status = finish(a);
        } else {
            status = stop_when_written(append_a, dir.file("parts.lib"), written, signal_number);
        }
        ASSERT_GE(status, 0);
        bool a_done = WIFEXITED(status);
        if (a_done) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_EQ(WTERMSIG(status), signal_number);
            in_the_part += by_time ? 0 : 1;
        }
        std::string left = read_bytes(dir.file("parts.lib"));
        left_state state = state_of(left, part_a);
        if (state == left_torn) {
            torn++;
            // What a stop can leave: the old parts and a prefix of the new one.
            ASSERT_TRUE(begins_with(left, old_parts) && begins_with(part_a, left.substr(old_parts.size())))
                << "the library holds what no moment of the run would have written";
            ASSERT_TRUE(file_exists(dir.file(journal_name))) << "a torn part without its journal";
        }
        if (signal_number != SIGKILL) {
            ASSERT_NE(state, left_torn) << "a caught signal left the part torn";
            ASSERT_FALSE(file_exists(dir.file(journal_name))) << "a run a signal ended left its journal";
            if (a_done) {
                ASSERT_EQ(state, left_whole);
            } else {
                ASSERT_TRUE(state == left_as_it_was || state == left_cut_at_its_end) << "a signalled run kept its part";
            }
        }

        tovrek_run b = run_tovrek(dir.path, {"board.pcb", "parts.lib", "B", "/A"});
        ASSERT_EQ(b.status, 0);
        ASSERT_EQ(b.errors, "");
        std::string library = read_bytes(dir.file("parts.lib"));
        if (a_done) {
            ASSERT_EQ(library, old_parts + part_a + part_b);
        } else {
            ASSERT_TRUE(library == old_parts + part_b || library == old_parts + part_a + part_b)
                << "after the next append the library is " << library.size() << " bytes";
        }
        ASSERT_FALSE(file_exists(dir.file(journal_name)));
    }
    // Most stops aimed at the part came while it was being written; no
    // share of time-aimed stops is asked for, as a loaded machine moves them.
    const int aimed = trials - (trials + 2) / 3;
    EXPECT_GE(in_the_part, aimed / 2) << "too few runs were stopped while they wrote their part";
    if (signal_number == SIGKILL) {
        EXPECT_GE(torn, aimed / 2) << "too few kills left a torn part for the next run";
    }
}

class library_survives : public ::testing::Test {
protected:
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

TEST_F(library_survives, kill_9_at_random_moments_of_an_append) {
    stop_appends_at_random_moments(SIGKILL);
}

TEST_F(library_survives, sigusr1_at_random_moments_of_an_append) {
    stop_appends_at_random_moments(SIGUSR1);
}

TEST_F(library_survives, sigalrm_at_random_moments_of_an_append) {
    stop_appends_at_random_moments(SIGALRM);
}

// The library after many runs on it: the old parts, then whole parts of the
// names given, each once; the names in the order found.
std::vector<std::string> whole_parts_after_the_old(const std::string &library, const std::string &body) {
    std::vector<std::string> names;
    EXPECT_TRUE(begins_with(library, old_parts));
    size_t at = old_parts.size();
    while (at < library.size()) {
        size_t line_end = library.find("\r\n", at);
        if (line_end == std::string::npos || library.compare(at, 6, "GROUP:") != 0 ||
            library.compare(line_end, body.size(), body) != 0) {
            ADD_FAILURE() << "no whole part at byte " << at;
            break;
        }
        names.push_back(library.substr(at + 6, line_end - at - 6));
        at = line_end + body.size();
    }
    return names;
}

// The process that holds the flock on the file, as /proc/locks shows it
// ("1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; a waiter's line has
// "->"), or -1.
pid_t lock_holder_of(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return -1;
    std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        if (line.find("FLOCK") == std::string::npos || line.find("->") != std::string::npos ||
            line.find(inode) == std::string::npos)
            continue;
        std::istringstream words(line);
        std::string number, kind, advisory, mode;
        long pid = -1;
        if (words >> number >> kind >> advisory >> mode >> pid)
            return static_cast<pid_t>(pid);
    }
    return -1;
}

TEST_F(library_survives, parallel_appends_with_some_killed_leave_whole_parts_once) {
    const std::string layout = layout_text();
    const std::string part = lone_part(layout, "P");
    const std::string body = part.substr(part.find("\r\n"));
    const int run_ms = append_time_ms(layout);
    const int runs = 8;
    std::mt19937 random(20261221u);
    for (int round = 0; round < 6; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), layout);
        write_bytes(dir.file("parts.lib"), old_library);
        std::vector<child> children = start_appends(dir.path, runs);
        // Twice, while the runs take their turns, the one that holds the
        // library is killed.
        std::uniform_int_distribution<int> moment_us(0, run_ms * 1000 * 3 / 2);
        for (int k = 0; k < 2; k++) {
            std::this_thread::sleep_for(std::chrono::microseconds(moment_us(random)));
            pid_t holder = lock_holder_of(dir.file("parts.lib"));
            if (holder > 0)
                kill(holder, SIGKILL);
        }
        std::vector<std::string> succeeded;
        for (int i = 0; i < runs; i++) {
            int status = finish(children[static_cast<size_t>(i)]);
            ASSERT_GE(status, 0);
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0);
                succeeded.push_back("P" + std::to_string(i));
            }
        }
        tovrek_run last = run_tovrek(dir.path, {"board.pcb", "parts.lib", "LAST", "/A"});
        ASSERT_EQ(last.status, 0);
        std::vector<std::string> names = whole_parts_after_the_old(read_bytes(dir.file("parts.lib")), body);
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(names.back(), "LAST");
        for (const std::string &name : succeeded)
            EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name << " is not there once";
        // A run killed after its part was on the disk may have left it, whole.
        for (const std::string &name : names)
            EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name << " is there twice";
        EXPECT_FALSE(file_exists(dir.file(journal_name)));
    }
}

// A kill -9 of a run (an append, or a new library when words say so) in
// the middle of its part: a torn part and its journal. false when none of a
// few tries left one.
bool kill_a_run_mid_part(const temp_dir &dir, const std::vector<std::string> &words, size_t part_start) {
    const std::string part_head = words.size() == 4 ? old_parts : "[Libraries]\r\n";
    for (int tries = 0; tries < 10; tries++) {
        write_bytes(dir.file("parts.lib"), old_library);
        child a = start({dir.path, words});
        stop_when_grown_to(a, dir.file("parts.lib"), static_cast<long long>(part_start + 200000), SIGKILL);
        std::string left = read_bytes(dir.file("parts.lib"));
        if (begins_with(left, part_head) && left.size() > part_head.size() && file_exists(dir.file(journal_name)) &&
            left.find("ENDGR:\r\n", part_head.size()) == std::string::npos)
            return true;
    }
    return false;
}

TEST_F(library_survives, the_journal_of_a_killed_run_of_either_form_is_rolled_back_by_the_next_run_of_either_form) {
    const std::string layout = layout_text();
    struct killed_run {
        const char *shows;
        std::vector<std::string> words;
        std::string put_back; // what the next run finds
    };
    const killed_run killed[] = {
        {"a killed append", {"board.pcb", "parts.lib", "A", "/A"}, old_library},
        {"a killed new library", {"board.pcb", "parts.lib", "A"}, ""},
    };
    struct next_run {
        const char *shows;
        std::vector<std::string> words;
        int status;
    };
    const next_run cases[] = {
        {"an append", {"board.pcb", "parts.lib", "B", "/A"}, 0},
        {"a new library whose layout is refused", {"bad.pcb", "parts.lib", "N"}, 255},
        {"a new library", {"board.pcb", "parts.lib", "N"}, 0},
    };
    for (const killed_run &k : killed) {
        for (const next_run &c : cases) {
            SCOPED_TRACE(std::string(k.shows) + ", then " + c.shows);
            temp_dir dir;
            write_bytes(dir.file("board.pcb"), layout);
            write_bytes(dir.file("bad.pcb"), "[DrawItems]\r\nnot a record\r\n");
            ASSERT_TRUE(kill_a_run_mid_part(dir, k.words, k.words.size() == 4 ? old_parts.size() : 0))
                << "no kill left a torn part";
            tovrek_run next = run_tovrek(dir.path, c.words);
            EXPECT_EQ(next.status, c.status);
            EXPECT_FALSE(file_exists(dir.file(journal_name)));
            // What a run of the next form makes of the library put back.
            temp_dir fresh;
            write_bytes(fresh.file("board.pcb"), layout);
            write_bytes(fresh.file("bad.pcb"), "[DrawItems]\r\nnot a record\r\n");
            write_bytes(fresh.file("parts.lib"), k.put_back);
            ASSERT_EQ(run_tovrek(fresh.path, c.words).status, c.status);
            EXPECT_EQ(read_bytes(dir.file("parts.lib")), read_bytes(fresh.file("parts.lib")));
        }
    }
}

TEST_F(library_survives, part_names_that_would_break_a_library_are_refused_with_nothing_changed) {
    const std::vector<std::vector<std::string>> refused = {
        {"board.pcb", "parts.lib", "N\x1aX", "/A"},
        {"board.pcb", "parts.lib", "two\nlines", "/A"},
        {"board.pcb", "parts.lib", "cr\r"},
        {"board.pcb", "line\nbreak.lib"},
    };
    for (const std::vector<std::string> &words : refused) {
        SCOPED_TRACE(words[words.size() > 2 ? 2 : 1]);
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), "[DrawItems]\r\nFLSH:X=1,Y=2,a\r\n");
        write_bytes(dir.file("parts.lib"), old_library);
        tovrek_run r = run_tovrek(dir.path, words);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.errors, message_bytes(message_part_name_unusable));
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), old_library);
        EXPECT_EQ(folder_names(dir.path), (std::vector<std::string>{"board.pcb", "parts.lib"}));
    }
}

// A lock held on the library by another program: an flock, or a POSIX
// record lock as lockf takes it. The holder is a process of its own, since
// a record lock is the process's, and any close of the file in the test
// (reading it) would let it go. It holds the lock until let_go.
struct lock_holder {
    pid_t pid = -1;
    int keep = -1; // its end closed: the holder lets go and ends
};

lock_holder hold_library(const std::string &path, bool record_lock) {
    lock_holder h;
    int ready[2], keep[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(keep, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "cannot make pipes";
        return h;
    }
    h.pid = fork();
    if (h.pid == 0) {
        int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || (record_lock ? lockf(fd, F_LOCK, 0) : flock(fd, LOCK_EX)) != 0)
            _exit(1);
        char byte = 'h';
        if (write(ready[1], &byte, 1) != 1)
            _exit(1);
        close(keep[1]);
        while (read(keep[0], &byte, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(keep[0]);
    h.keep = keep[1];
    char byte;
    if (!wait_readable(ready[0]) || read(ready[0], &byte, 1) != 1)
        ADD_FAILURE() << "the holder did not take the lock";
    close(ready[0]);
    return h;
}

void let_go(lock_holder &h) {
    close(h.keep);
    int status = 0;
    waitpid(h.pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A pseudo-terminal in raw mode, so that the bytes read from its master are
// those the run wrote; *terminal is the end the run writes to.
int open_raw_terminal(int *terminal) {
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return -1;
    }
    *terminal = open_or_fail(ptsname(master), O_RDWR | O_NOCTTY);
    struct termios raw;
    if (*terminal < 0 || tcgetattr(*terminal, &raw) != 0)
        return -1;
    cfmakeraw(&raw);
    tcsetattr(*terminal, TCSANOW, &raw);
    return master;
}

std::string read_for(int fd, int milliseconds) {
    std::string got;
    char chunk[4096];
    auto began = std::chrono::steady_clock::now();
    int left;
    while ((left = milliseconds - milliseconds_since(began)) > 0 && wait_readable_within(fd, left)) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0)
            break;
        got.append(chunk, static_cast<size_t>(n));
    }
    return got;
}

bool still_running(const child &c) {
    return waitpid(c.pid, nullptr, WNOHANG) == 0;
}

TEST_F(library_survives, a_run_that_waits_for_a_held_library_says_so_once_on_a_terminal) {
    struct holder_case {
        bool record_lock;
        bool terminal;
    };
    const holder_case cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
    const std::string note = message_bytes(message_waiting_for_library.utf8, "parts.lib");
    for (const holder_case &c : cases) {
        SCOPED_TRACE(std::string(c.record_lock ? "lockf" : "flock") + (c.terminal ? ", a terminal" : ", a file"));
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), "[DrawItems]\r\nFLSH:X=1,Y=2,a\r\n");
        write_bytes(dir.file("parts.lib"), old_library);
        lock_holder holder = hold_library(dir.file("parts.lib"), c.record_lock);
        ASSERT_GT(holder.pid, 0);
        int terminal = -1;
        int master = c.terminal ? open_raw_terminal(&terminal) : -1;
        child_setup setup{dir.path, {"board.pcb", "parts.lib", "U", "/A"}};
        setup.errors = terminal;
        setup.environment = {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"};
        auto began = std::chrono::steady_clock::now();
        child run = start(setup);
        if (terminal >= 0)
            close(terminal);
        std::string shown;
        if (c.terminal) {
            ASSERT_TRUE(wait_readable_within(master, 10000)) << "no note within 10 s";
            EXPECT_GE(milliseconds_since(began), 900) << "the note came before a second of waiting";
            shown = read_for(master, 1500);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        }
        EXPECT_TRUE(still_running(run)) << "the run did not wait for the lock";
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), old_library) << "the run wrote past the lock";
        let_go(holder);
        EXPECT_EQ(exit_status(finish(run)), 0);
        if (c.terminal) {
            shown += read_for(master, 300);
            close(master);
            EXPECT_EQ(shown, note);
        } else {
            EXPECT_EQ(errors_of(run), "");
        }
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), old_parts + "GROUP:U\r\nFLSH:X=0.000,Y=0.000,a\r\nENDGR:\r\n");
    }
}

// A fresh login, a container or ssh without locale forwarding leaves the
// locale unset or C; such a terminal reads UTF-8 as current runtimes take it
// to, and only a locale of another character set gets the Shift-JIS bytes.
TEST_F(library_survives, a_terminal_without_a_locale_reads_the_message_in_utf8) {
    struct locale_case {
        std::vector<std::string> environment;
        bool utf8;
    };
    const locale_case cases[] = {
        {{"LC_ALL=", "LC_CTYPE=", "LANG="}, true},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=C"}, true},
        {{"LC_ALL=POSIX", "LC_CTYPE=", "LANG=ja_JP.SJIS"}, true},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=ja_JP.UTF-8"}, true},
        {{"LC_ALL=", "LC_CTYPE=", "LANG=ja_JP.SJIS"}, false},
    };
    for (const locale_case &c : cases) {
        SCOPED_TRACE(c.environment[2] + " " + c.environment[0]);
        temp_dir dir;
        int terminal = -1;
        int master = open_raw_terminal(&terminal);
        ASSERT_GE(master, 0);
        child_setup setup{dir.path, {"missing.pcb", "parts.lib"}};
        setup.errors = terminal;
        setup.environment = c.environment;
        child run = start(setup);
        close(terminal);
        std::string shown = read_for(master, 3000);
        close(master);
        EXPECT_EQ(exit_status(finish(run)), 255);
        EXPECT_EQ(shown, message_bytes(c.utf8 ? message_cannot_open_input.utf8 : message_cannot_open_input.shift_jis,
                                       "missing.pcb"));
    }
}

} // namespace
