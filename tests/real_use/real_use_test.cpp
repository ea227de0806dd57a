// The built tovrek used as people use a Unix tool: many runs on one library
// at once, stopped by a signal while it writes, in pipelines, under a
// file-size limit, given a layout through a pipe or through a name that
// reaches the library itself. Real processes; every wait is bounded.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check_messages.h"
#include "children.h"
#include "layouts.h"
#include "message_bytes.h"
#include "messages.h"
#include "temp_dir.h"
#include "tovrek_runner.h"

namespace {

// Long enough that a part is written in several blocks and that a pipe's
// buffer cannot hold it; every difference is exact.
const int record_count = 6000;

// Builds a layout of record_count records, alternately FLSH and LAND, in one group. Record 0 is
// FLSH:X=100.0,Y=200.5,w0 and record 1 is LAND:X=101.25,Y=200.5,w1. With the group name U1 the
// text comes to 154955 bytes, more than two blocks of 65536, and the tests that count bytes of the
// copy rely on that size.
std::string layout_text(const std::string &group) {
    std::string text = "[Board]\r\nName=real use\r\n[DrawItems]\r\nGROUP:" + group + "\r\n";
    for (int i = 0; i < record_count; i++) {
        // The fraction runs through 0, 25, 50 and 75, so X has one or two decimals in the layout:
        // 100.0, 101.25, 102.50, 103.75. The whole part starts again every 97 records while Y
        // rises by one every 7, so neighbouring records differ and a lost or doubled block shows
        // in a comparison.
        std::string x = std::to_string(100 + i % 97) + "." + std::to_string(i % 4 * 25);
        std::string y = std::to_string(200 + i / 7) + ".5";
        text += (i % 2 == 0 ? "FLSH:X=" : "LAND:X=") + x + ",Y=" + y + ",w" + std::to_string(i % 5) + "\r\n";
    }
    return text + "ENDGR:\r\n";
}

// A library an editor saved: one part, then 0x1A up to its 128-byte record.
const std::string old_part = "[Libraries]\r\nGROUP:OLD\r\nFLSH:X=1.000,Y=2.000,z\r\nENDGR:\r\n";
// old_part is 56 bytes, so 72 end marks follow it. The tests tell two untouched states apart by
// them: old_library means that nothing cut the file, old_part alone means that an append open took
// the marks off.
const std::string old_library = old_part + std::string(128 - old_part.size(), '\x1a');

class real_use : public ::testing::Test {
protected:
    // Several tests write into a pipe whose reader may already have gone. With SIGPIPE ignored
    // such a write fails with EPIPE and write_all can report it; by default the signal would end
    // the whole test program.
    static void SetUpTestSuite() { signal(SIGPIPE, SIG_IGN); }
};

TEST_F(real_use, parallel_appends_give_each_part_whole_once) {
    const int runs = 16;
    const std::string layout = layout_text("U1");
    // The part as the library is to hold it, from its GROUP line to its ENDGR line and without the
    // [Libraries] line. Each run's part differs from it only in the number that follows P in the
    // group name.
    const std::string part = lone_part(layout, "P");
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), layout);
    write_bytes(dir.file("parts.lib"), old_library);
    std::vector<child> children = start_appends(dir.path, runs);
    // Each run is waited for before its errors are read, and all of them before the library is
    // read, so no writer is left when the bytes are compared.
    for (const child &c : children) {
        EXPECT_EQ(exit_status(finish(c)), 0);
        EXPECT_EQ(errors_of(c), "");
    }
    std::string library = read_bytes(dir.file("parts.lib"));
    ASSERT_EQ(library.compare(0, old_part.size(), old_part), 0) << "the old part comes first, its end mark cut";
    // Each part is the common one plus the digits of its run's number: ten runs add one byte and
    // six add two, so the 16 parts take 16 * part.size() + 22 bytes. The exact total rules out
    // leftover end marks and gaps between the parts.
    size_t parts_size = 0;
    for (int i = 0; i < runs; i++)
        parts_size += part.size() + std::to_string(i).size();
    ASSERT_EQ(library.size(), old_part.size() + parts_size);
    std::set<std::string> names;
    size_t at = old_part.size();
    // What follows the group name, starting with the line end of the GROUP line itself. This is
    // the same in every run, so it is compared at line_end and not after it.
    const std::string body = part.substr(part.find("\r\n"));
    // Walks the library part by part, in whatever order the runs got their turn. The position
    // moves on by the expected length even when a body differs; if the parts are out of step after
    // that, the GROUP check stops the test at the byte where it lost them.
    while (at < library.size()) {
        size_t line_end = library.find("\r\n", at);
        ASSERT_NE(line_end, std::string::npos);
        std::string group_line = library.substr(at, line_end - at);
        ASSERT_EQ(group_line.compare(0, 7, "GROUP:P"), 0) << "at byte " << at;
        // Dropping the 6 bytes of GROUP: leaves a name such as P12. The insert reports false for a
        // name already seen, which is how a part written twice is caught even where the total size
        // is right.
        EXPECT_TRUE(names.insert(group_line.substr(6)).second) << group_line << " twice";
        EXPECT_EQ(library.compare(line_end, body.size(), body), 0) << group_line << " is torn";
        at = line_end + body.size();
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(runs));
}

// /proc/locks shows a run that waits for the lock on the file as "-> FLOCK".
bool someone_waits_for(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    // The inode is the last field of the device and inode group in a line of /proc/locks and a
    // space follows it. Searching with the colon and the space keeps inode 567 from matching 5678
    // or 1567.
    std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    std::string line;
    // Both marks have to be in the same line: the arrow alone may belong to a waiter on some other
    // file, and the inode alone also matches the run that holds the lock.
    while (std::getline(locks, line))
        if (line.find("-> FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

bool wait_for_a_waiter(const std::string &path) {
    // Polls every 5 ms and returns as soon as a waiter shows. Only the sleeps are counted, so the
    // real limit is a little over wait_limit_ms; a run that never waits gives false and not a
    // hang.
    for (int waited = 0; waited < wait_limit_ms; waited += 5) {
        if (someone_waits_for(path))
            return true;
        usleep(5000);
    }
    return false;
}

TEST_F(real_use, a_run_waits_for_another_and_a_failing_run_cuts_back_only_its_own_part) {
    const std::string layout = layout_text("U1");
    const std::string part = lone_part(layout, "B");
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), layout);
    write_bytes(dir.file("parts.lib"), old_library);
    ASSERT_EQ(mkfifo(dir.file("slow.pcb").c_str(), 0600), 0);
    // Run A holds the library while it waits for its layout, and the disk
    // takes no more than a little of its part.
    child_setup a_setup{dir.path, {"slow.pcb", "parts.lib", "A", "/A"}};
    // Only run A gets the faulty write, aimed at the library by its path. Run B starts without the
    // preload, so its own writes go through and the final library shows what A left behind.
    a_setup.environment = {"TOVREK_FAULT_PATH=" + dir.file("parts.lib"), "TOVREK_FAULT_OP=write",
                           "TOVREK_FAULT_AFTER=5000", "TOVREK_FAULT_ERRNO=ENOSPC",
                           std::string("LD_PRELOAD=") + FAULT_PRELOAD_LIBRARY};
    child a = start(a_setup);
    // A FIFO opens for writing only together with a reader, so this also waits until run A has
    // come as far as its layout, with the library already in its hands. Starting run B earlier
    // would leave it open which run gets the lock first.
    int feed = open_or_fail(dir.file("slow.pcb"), O_WRONLY);
    ASSERT_GE(feed, 0);
    // The first 100 bytes keep run A alive with an unfinished layout. It cannot end before the
    // rest comes, so run B has to be seen waiting in between.
    EXPECT_TRUE(write_all(feed, layout.substr(0, 100)));
    child b = start({dir.path, {"board.pcb", "parts.lib", "B", "/A"}});
    EXPECT_TRUE(wait_for_a_waiter(dir.file("parts.lib"))) << "run B does not wait for run A";
    EXPECT_TRUE(write_all(feed, layout.substr(100)));
    // The close is the end of the layout for run A. It has to come before finish, or the run would
    // go on waiting for more bytes.
    close(feed);
    EXPECT_EQ(exit_status(finish(a)), 255);
    EXPECT_EQ(errors_of(a), message_bytes(message_cannot_write_output, "parts.lib"));
    EXPECT_EQ(exit_status(finish(b)), 0);
    EXPECT_EQ(errors_of(b), "");
    // The 5000 bytes that run A got into the library are gone, and run B's part starts right after
    // the old one. Had B fixed its place before it got the lock, or had A cut the file after
    // letting go of it, the bytes here would differ.
    EXPECT_EQ(read_bytes(dir.file("parts.lib")), old_part + part);
}

// Where the run is when the signal comes: writing its part, or inside the
// library's last close, the part committed by then.
enum stop_moment { while_writing, while_closing };

struct stop_case {
    int signal_number;
    bool append;
    stop_moment moment;
};

TEST_F(real_use, a_signal_while_writing_cuts_the_library_back_and_ends_the_run_by_it_and_one_after_the_commit_is_too_late) {
    // Each case pairs a signal whose default action ends a process with a way of opening the
    // library and a moment. The append cases differ in what has to be left: the old part and not
    // an empty file.
    const stop_case cases[] = {
        {SIGINT, false, while_writing},  {SIGTERM, false, while_writing}, {SIGHUP, false, while_writing},
        {SIGQUIT, false, while_writing}, {SIGUSR1, false, while_writing}, {SIGXCPU, false, while_writing},
        {SIGINT, true, while_writing},   {SIGTERM, true, while_writing},  {SIGHUP, true, while_writing},
        {SIGQUIT, true, while_writing},  {SIGALRM, true, while_writing},  {SIGUSR2, true, while_writing},
        {SIGTERM, false, while_closing}, {SIGUSR1, false, while_closing}, {SIGINT, true, while_closing},
        {SIGALRM, true, while_closing},
    };
    const std::string layout = layout_text("U1");
    for (const stop_case &c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal_number)) + (c.append ? ", append" : ", new library") +
                     (c.moment == while_closing ? ", in the close" : ""));
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), layout);
        write_bytes(dir.file("parts.lib"), old_library);
        int told[2];
        ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
        // The preloaded write lets 3000 bytes of the part through, or the
        // preloaded close closes the library; then it tells the test and
        // waits there for the signal.
        child_setup setup{dir.path, {"board.pcb", "parts.lib", "U"}};
        if (c.append)
            setup.words.push_back("/A");
        // The write end of the pipe goes to the run as notify_descriptor, the number that the
        // preloaded library is told in its environment. One byte or more on it means that the run
        // stands at the chosen point.
        setup.notify = told[1];
        setup.environment = {"TOVREK_FAULT_PATH=" + dir.file("parts.lib"),
                             c.moment == while_writing ? "TOVREK_FAULT_OP=pause" : "TOVREK_FAULT_OP=pause_close",
                             "TOVREK_FAULT_AFTER=3000",
                             "TOVREK_FAULT_NOTIFY=" + std::to_string(notify_descriptor),
                             std::string("LD_PRELOAD=") + FAULT_PRELOAD_LIBRARY};
        child run = start(setup);
        close(told[1]);
        bool paused = wait_readable(told[0]);
        close(told[0]);
        EXPECT_TRUE(paused) << "the run never got there";
        // Read while the run is held, so the size is steady. In the append case it is 56 + 3000 =
        // 3056 bytes, not 3128, because the end marks were cut when the library was opened; a new
        // library holds just the 3000 bytes.
        std::string halfway = read_bytes(dir.file("parts.lib"));
        if (c.moment == while_writing) {
            EXPECT_EQ(halfway.size(), c.append ? old_part.size() + 3000 : 3000u) << "not in the middle of a part";
        } else {
            // The last 8 bytes are the whole closing line of the part. Finding them proves that
            // the signal comes after the last byte was written, so a whole part is what must
            // survive.
            EXPECT_EQ(halfway.substr(halfway.size() - 8), "ENDGR:\r\n") << "the part is not whole yet";
        }
        kill(run.pid, c.signal_number);
        // The raw wait status is kept here because the two moments need different readings of it:
        // death by a signal in one, a normal exit in the other. A negative value stands for no
        // usable status and is ruled out before the macros look at it.
        int status = finish(run);
        if (c.moment == while_writing) {
            // The run has to die by the very signal it was sent, not exit with a number of its
            // own, so that a shell or script that started it sees an interrupted program.
            EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number)
                << "wait status " << status;
            // Cutting back means back to the state after the open, not before it. An append keeps
            // the old part without its end marks; a new library had already emptied the file, so
            // the old part does not return.
            EXPECT_EQ(read_bytes(dir.file("parts.lib")), c.append ? old_part : "");
        } else {
            EXPECT_EQ(exit_status(status), 0) << "the part was committed; a retry would write it twice";
            EXPECT_EQ(read_bytes(dir.file("parts.lib")), halfway);
        }
        EXPECT_EQ(errors_of(run), "");
        // Checked for both moments: neither a run that was cut back nor one that finished may
        // leave its journal beside the library.
        EXPECT_FALSE(file_exists(dir.file("parts.lib-tovrek-journal")));
    }
}

struct pipe_library_case {
    const char *shows;
    bool fifo;   // else /dev/stdout on a pipe
    bool append;
};

TEST_F(real_use, a_library_whose_reader_stops_is_a_failed_write) {
    const pipe_library_case cases[] = {
        {"a FIFO, new library", true, false},
        {"a FIFO, append", true, true},
        {"standard output on a pipe (| head -c 20), new library", false, false},
        {"standard output on a pipe, append", false, true},
    };
    const std::string layout = layout_text("U1");
    for (const pipe_library_case &c : cases) {
        SCOPED_TRACE(c.shows);
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), layout);
        std::string library = c.fifo ? "parts.fifo" : "/dev/stdout";
        child_setup setup{dir.path, {"board.pcb", library, "U"}};
        if (c.append)
            setup.words.push_back("/A");
        int reader = -1;
        int ends[2] = {-1, -1};
        child run;
        if (c.fifo) {
            ASSERT_EQ(mkfifo(dir.file("parts.fifo").c_str(), 0600), 0);
            // The run starts before the test opens the FIFO, since each side's open waits for the
            // other. With the order turned round the test would have no writer to meet.
            run = start(setup);
            reader = open_or_fail(dir.file("parts.fifo"), O_RDONLY);
        } else {
            // O_CLOEXEC matters for the read end: if the run kept a copy of it, the pipe would
            // still have a reader after the test closes its own, and the run would block on a full
            // pipe and never see a failed write.
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            setup.output = ends[1];
            run = start(setup);
            // The test gives up its write end so that the run is the only writer. If the run ended
            // early, the read loop below would then meet the end of the pipe and stop.
            close(ends[1]);
            reader = ends[0];
        }
        ASSERT_GE(reader, 0);
        char first[20];
        size_t got = 0;
        // A read from a pipe may bring fewer bytes than asked for, so the loop collects until it
        // has 20 or the writer is gone.
        while (got < sizeof first) {
            ssize_t n = read(reader, first + got, sizeof first - got);
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        // The part is larger than a pipe's buffer, so the run is still writing when the reader
        // leaves after 20 bytes. Its next write has to become an ordinary failure with a message
        // and status 255, not a death by SIGPIPE.
        close(reader);
        // Only a new library begins with the [Libraries] line. Its first 20 bytes are that line,
        // 13 bytes, and GROUP:U; an append begins at once with its GROUP line, 9 bytes, and goes
        // on with FLSH:X=0.00. The layout's first point, 100.0 and 200.5, is expected as 0.000 and
        // 0.000.
        std::string begins = c.append ? "GROUP:U\r\nFLSH:X=0.000,Y=0.000" : "[Libraries]\r\nGROUP:U\r\n";
        EXPECT_EQ(std::string(first, got), begins.substr(0, sizeof first));
        EXPECT_EQ(exit_status(finish(run)), 255);
        EXPECT_EQ(errors_of(run), message_bytes(message_cannot_write_output, library.c_str()));
    }
}

struct closed_errors_case {
    const char *shows;
    std::vector<std::string> words;
    int status;
};

TEST_F(real_use, a_closed_error_pipe_leaves_the_runs_own_status) {
    const closed_errors_case cases[] = {
        {"the usage text", {}, 0},
        {"a layout that cannot be opened", {"missing.pcb", "parts.lib"}, 255},
    };
    for (const closed_errors_case &c : cases) {
        SCOPED_TRACE(c.shows);
        temp_dir dir;
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        // The read end is closed before the run starts, so that not even the first write can slip
        // into the pipe's buffer and succeed.
        close(ends[0]);
        child_setup setup{dir.path, c.words};
        setup.errors = ends[1];
        child run = start(setup);
        close(ends[1]);
        int status = finish(run);
        // A write to a pipe without a reader raises SIGPIPE, whose default action would end the
        // run. It has to exit by itself, with the same status it gives when its messages can be
        // read.
        EXPECT_TRUE(status >= 0 && WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(exit_status(status), c.status);
    }
}

TEST_F(real_use, a_file_size_limit_is_a_failed_write_and_the_library_is_cut_back) {
    const bool appends[] = {false, true};
    const std::string layout = layout_text("U1");
    for (bool append : appends) {
        SCOPED_TRACE(append ? "append" : "new library");
        temp_dir dir;
        write_bytes(dir.file("board.pcb"), layout);
        write_bytes(dir.file("parts.lib"), old_library);
        child_setup setup{dir.path, {"board.pcb", "parts.lib", "U"}};
        if (append)
            setup.words.push_back("/A");
        // The library outgrows 5000 bytes in both modes: an append has room for 4944 bytes of its
        // part after the old 56, a new library for 5000 in all. A write past the limit raises
        // SIGXFSZ, which ends a process by default, so the run must turn it into a failed write.
        setup.file_size_limit = 5000;
        child run = start(setup);
        int status = finish(run);
        EXPECT_TRUE(status >= 0 && WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(exit_status(status), 255);
        EXPECT_EQ(errors_of(run), message_bytes(message_cannot_write_output, "parts.lib"));
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), append ? old_part : "");
    }
}

enum layout_source { through_standard_input, through_fifo, through_substitution };

// The name the run is given for a layout that comes through source.
std::string layout_argument_of(layout_source source) {
    switch (source) {
    case through_fifo:
        return "board.fifo";
    case through_substitution:
        // The form of name that a shell puts in place of a process substitution: the layout is an
        // open descriptor of the run, not a file in a folder.
        return "/dev/fd/" + std::to_string(substituted_descriptor);
    case through_standard_input:
        break;
    }
    return "/dev/stdin";
}

// Starts the run with the layout fed through source, written in pieces as a
// program in a pipeline writes; *fed is false when the run stopped reading
// first, as a run that cannot keep its copy does.
child start_with_piped_layout(child_setup setup, layout_source source, const std::string &layout, bool *fed) {
    int feed = -1;
    child run;
    if (source == through_fifo) {
        if (mkfifo((setup.folder + "/board.fifo").c_str(), 0600) != 0)
            ADD_FAILURE() << "cannot make the FIFO";
        // The FIFO has to exist before the run looks for it, and the run has to be started before
        // the FIFO is opened for writing, which needs a reader. The setup must already name the
        // layout as layout_argument_of gives it; only the descriptors are filled in here, in the
        // function's own copy.
        run = start(setup);
        feed = open_or_fail(setup.folder + "/board.fifo", O_WRONLY);
    } else {
        // Both ends close on exec. If the run inherited the write end, its input would never come
        // to an end, since it would itself count as a possible writer.
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            ADD_FAILURE() << "cannot make a pipe";
        (source == through_standard_input ? setup.input : setup.substituted) = ends[0];
        run = start(setup);
        // The run is now the only reader. When it stops reading, the next write fails and fed
        // becomes false; with this end still open the test would fill the pipe and block.
        close(ends[0]);
        feed = ends[1];
    }
    *fed = feed >= 0;
    // Pieces of 700 bytes do not line up with 1024 or 65536, so the run cannot count on a read
    // that brings a full block. For the layout of group U1 this makes 222 writes, the last of 255
    // bytes. The first write that fails ends the loop.
    for (size_t at = 0; *fed && at < layout.size(); at += 700)
        *fed = write_all(feed, layout.substr(at, 700));
    // Closing marks the end of the layout and has to happen before the caller waits for the run.
    // It is done after a failed write too, so that no descriptor is left open.
    if (feed >= 0)
        close(feed);
    return run;
}

struct piped_layout_case {
    const char *shows;
    layout_source source;
    std::string layout;
    bool temporary_folder_exists;
};

TEST_F(real_use, a_layout_through_a_pipe_gives_the_part_it_gives_from_a_file) {
    // What the run takes from this layout after the mark depends on how many bytes the read
    // brought. Read straight from a pipe fed 700 bytes at a time it could end elsewhere than from
    // a file, so this case shows whether the two agree.
    const std::string marked = end_mark_inside_a_read_layout();
    const piped_layout_case cases[] = {
        {"a long layout on standard input", through_standard_input, layout_text("U1"), true},
        {"a long layout through a FIFO", through_fifo, layout_text("U2"), true},
        {"a long layout through a process substitution", through_substitution, layout_text("U4"), true},
        {"an end mark within the read, through a FIFO", through_fifo, marked, true},
        {"no folder for the copy", through_standard_input, layout_text("U3"), false},
    };
    for (const piped_layout_case &c : cases) {
        SCOPED_TRACE(c.shows);
        temp_dir dir;
        // A folder apart from the one with the layout and library, so that its listing shows
        // nothing but what the run itself puts there and leaves behind.
        temp_dir copies;
        std::string copy_folder = c.temporary_folder_exists ? copies.path : copies.path + "/missing";
        write_bytes(dir.file("board.pcb"), c.layout);
        write_bytes(dir.file("parts.lib"), old_library);
        // The reference is the same layout read from a plain file into a library of its own. The
        // piped run is held to its status, errors and bytes, not to a fixed text, so it also
        // serves for the layout with the mark inside.
        tovrek_run from_file = run_tovrek(dir.path, {"board.pcb", "file.lib", "U"});
        std::string layout_argument = layout_argument_of(c.source);
        child_setup setup{dir.path, {layout_argument, "parts.lib", "U"}};
        setup.environment = {"TMPDIR=" + copy_folder};
        bool fed = false;
        child run = start_with_piped_layout(setup, c.source, c.layout, &fed);
        // Without a folder for the copy the run may give up before it has read everything, so an
        // interrupted feed is a fault only where the folder exists.
        EXPECT_TRUE(fed || !c.temporary_folder_exists);
        int status = exit_status(finish(run));
        if (c.temporary_folder_exists) {
            EXPECT_EQ(status, from_file.status);
            EXPECT_EQ(errors_of(run), from_file.errors);
            EXPECT_EQ(read_bytes(dir.file("parts.lib")), read_bytes(dir.file("file.lib")));
            EXPECT_EQ(folder_names(copies.path), std::vector<std::string>{}) << "the copy is gone";
        } else {
            EXPECT_EQ(status, 255);
            EXPECT_EQ(errors_of(run), message_bytes(message_cannot_read_input, layout_argument.c_str()));
            // The whole old library is still there, end marks included, though the run was to
            // write a new one: the layout failed before the library was emptied.
            EXPECT_EQ(read_bytes(dir.file("parts.lib")), old_library) << "the library as it was";
        }
    }
}

// The copy of a piped layout goes to its file through the file layer's
// writing block, which passes the bytes on only when it is full, or when the
// second pass begins; a copy that the disk refuses there, at whatever point,
// is a layout that cannot be read, never a short part with status 0.
TEST_F(real_use, a_piped_layout_whose_copy_the_disk_refuses_at_any_point_cannot_be_read) {
    const std::string layout = layout_text("U1");
    const long long size = static_cast<long long>(layout.size());
    // Guards the table below. With a shorter layout, points such as 131072 would lie past the end
    // of the copy, nothing would be refused and the checks for a failure would not fit.
    ASSERT_GT(size, 2 * 65536) << "the copy fills the writing block more than once";
    // The points lie at the start, on and beside block edges, and at the end. After two blocks of
    // 65536 the copy still has 23883 bytes, which are passed on only when the second pass begins,
    // so size - 1 tests a refusal that comes late. At size nothing is refused.
    const long long points[] = {0, 1, 1023, 1024, 4096, 65535, 65536, 65537, 100000, 131072, size - 1, size};
    const std::string part = lone_part(layout, "U");
    const layout_source sources[] = {through_standard_input, through_fifo, through_substitution};
    for (bool append : {false, true}) {
        for (layout_source source : sources) {
            for (long long point : points) {
                SCOPED_TRACE(std::string(append ? "append" : "new library") + ", " + layout_argument_of(source) +
                             ", the disk full after " + std::to_string(point) + " bytes of the copy");
                temp_dir dir;
                temp_dir copies;
                write_bytes(dir.file("board.pcb"), layout);
                write_bytes(dir.file("parts.lib"), old_library);
                std::string argument = layout_argument_of(source);
                child_setup setup{dir.path, {argument, "parts.lib", "U"}};
                if (append)
                    setup.words.push_back("/A");
                // The fault is aimed at the copy by a word in place of a path, because the test
                // knows the copy's folder and not its name. Writes to the library are left alone,
                // so a failure here can come only from the copy.
                setup.environment = {"TMPDIR=" + copies.path, "LD_PRELOAD=" FAULT_PRELOAD_LIBRARY,
                                     "TOVREK_FAULT_PATH=<temporary>", "TOVREK_FAULT_OP=write",
                                     "TOVREK_FAULT_AFTER=" + std::to_string(point), "TOVREK_FAULT_ERRNO=ENOSPC"};
                bool fed = false;
                // The value of fed is not checked: a run that meets the full disk early may stop
                // reading, while one that meets it at the last block has read everything.
                child run = start_with_piped_layout(setup, source, layout, &fed);
                int status = exit_status(finish(run));
                EXPECT_EQ(folder_names(copies.path), std::vector<std::string>{}) << "the copy is gone";
                // The counterpart of the failing points: with room for exactly the whole copy the
                // same setup has to give a whole part, which shows that the preloaded library
                // alone does not make a run fail.
                if (point == size) {
                    EXPECT_EQ(status, 0);
                    EXPECT_EQ(errors_of(run), "");
                    EXPECT_EQ(read_bytes(dir.file("parts.lib")), (append ? old_part : "[Libraries]\r\n") + part);
                    continue;
                }
                EXPECT_EQ(status, 255);
                EXPECT_EQ(errors_of(run), message_bytes(message_cannot_read_input, argument.c_str()));
                EXPECT_EQ(read_bytes(dir.file("parts.lib")), append ? old_part : old_library)
                    << "the library as it was, the append open's cut aside";
            }
        }
    }
}

// Under a file-size limit, both the copy of a piped layout and the library
// may meet it: the run converts whole, or fails with the message of the file
// that met the limit and leaves the library as a failed run does.
TEST_F(real_use, a_piped_layout_under_a_file_size_limit_converts_whole_or_fails) {
    const std::string layout = layout_text("U1");
    const long long size = static_cast<long long>(layout.size());
    const std::string part = lone_part(layout, "U");
    // The counts keep the test from passing on one kind of result alone; at the end each of the
    // three outcomes must have come up at least once.
    int converted = 0, unreadable = 0, unwritable = 0;
    for (bool append : {false, true}) {
        // The step is 154955 / 7 = 22136 bytes, so the limits are 1024, 23160 and so on up to
        // 288792, fourteen for each mode. The first seven are below the size of the layout; the
        // eighth, 155976, is just above it.
        for (long long limit = 1024; limit < 2 * size; limit += size / 7) {
            SCOPED_TRACE(std::string(append ? "append" : "new library") + ", limit " + std::to_string(limit));
            temp_dir dir;
            temp_dir copies;
            write_bytes(dir.file("board.pcb"), layout);
            write_bytes(dir.file("parts.lib"), old_library);
            child_setup setup{dir.path, {"/dev/stdin", "parts.lib", "U"}};
            if (append)
                setup.words.push_back("/A");
            setup.environment = {"TMPDIR=" + copies.path};
            setup.file_size_limit = limit;
            bool fed = false;
            child run = start_with_piped_layout(setup, through_standard_input, layout, &fed);
            int status = exit_status(finish(run));
            std::string library = read_bytes(dir.file("parts.lib"));
            std::string errors = errors_of(run);
            // Which file meets the limit is not worked out beforehand but read from the result.
            // Any failure that is not about the layout falls to the last branch, where an
            // unexpected message fails the comparison.
            if (status == 0) {
                converted++;
                EXPECT_EQ(errors, "");
                EXPECT_EQ(library, (append ? old_part : "[Libraries]\r\n") + part);
            } else if (errors == message_bytes(message_cannot_read_input, "/dev/stdin")) {
                unreadable++;
                EXPECT_EQ(status, 255);
                // A layout that cannot be read leaves a new library's old bytes in place, whereas
                // a failed write in the last branch leaves it empty, because by then the run had
                // begun to write it.
                EXPECT_EQ(library, append ? old_part : old_library);
            } else {
                unwritable++;
                EXPECT_EQ(status, 255);
                EXPECT_EQ(errors, message_bytes(message_cannot_write_output, "parts.lib"));
                EXPECT_EQ(library, append ? old_part : "");
            }
        }
    }
    // The limits reach below the layout, between it and the library, and above both.
    EXPECT_GT(converted, 0);
    EXPECT_GT(unreadable, 0);
    EXPECT_GT(unwritable, 0);
}

// A small TMPDIR of its own, filled to several levels before the run: the
// copy runs out of room at a different point each time. Needs the right to
// mount a tmpfs; skipped without it.
TEST_F(real_use, a_piped_layout_into_a_small_tmpfs_cannot_be_read) {
    temp_dir copies;
    // The user is checked first, so without root no mount is tried. The tmpfs holds 512 KiB and
    // hides the folder beneath it, which makes it the only room the run has for its copy.
    if (geteuid() != 0 || std::system(("mount -t tmpfs -o size=512k tmpfs " + copies.path + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    std::string layout = layout_text("U1");
    const std::string more = layout.substr(layout.find("GROUP:"));
    // Repeats everything from the GROUP line on until the layout is past 700 KiB: four more rounds
    // give 774627 bytes. It is then too large for the tmpfs even when the filler is empty.
    while (layout.size() < 700 * 1024)
        layout += more;
    // The filler leaves from 512 KiB down to 12 KiB free, so the copy is refused after many blocks
    // in one round and near its start in another.
    for (size_t filled : {size_t(0), size_t(64 * 1024), size_t(200 * 1024), size_t(400 * 1024), size_t(500 * 1024)}) {
        SCOPED_TRACE("filled with " + std::to_string(filled) + " bytes");
        temp_dir dir;
        write_bytes(dir.file("parts.lib"), old_library);
        std::string filler = copies.file("filler");
        write_bytes(filler, std::string(filled, 'f'));
        child_setup setup{dir.path, {"/dev/stdin", "parts.lib", "U"}};
        setup.environment = {"TMPDIR=" + copies.path};
        bool fed = false;
        child run = start_with_piped_layout(setup, through_standard_input, layout, &fed);
        // The checks in this loop are EXPECTs on purpose of order: a failing ASSERT would return
        // from the test at once and leave the tmpfs mounted.
        EXPECT_EQ(exit_status(finish(run)), 255);
        EXPECT_EQ(errors_of(run), message_bytes(message_cannot_read_input, "/dev/stdin"));
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), old_library);
        EXPECT_EQ(folder_names(copies.path), std::vector<std::string>{"filler"}) << "the copy is gone";
        // Gives the room back, so that the next round's filler alone decides how much is free.
        unlink(filler.c_str());
    }
    // Has to come before copies goes out of scope, because a folder with something mounted on it
    // cannot be removed.
    EXPECT_EQ(std::system(("umount " + copies.path).c_str()), 0);
}

// The name leads back to the library that the run has just opened, so taking it would make the run
// read its own output as a layout. The refusal is reported as a layout that cannot be opened, not
// as one that cannot be read.
TEST_F(real_use, a_layout_name_that_reaches_the_library_is_refused) {
    const bool appends[] = {false, true};
    for (bool append : appends) {
        SCOPED_TRACE(append ? "append" : "new library");
        temp_dir dir;
        write_bytes(dir.file("parts.lib"), old_library);
        // The run has no descriptor 3 of its own: the library takes it.
        child_setup setup{dir.path, {"/proc/self/fd/3", "parts.lib", "X"}};
        if (append)
            setup.words.push_back("/A");
        child run = start(setup);
        EXPECT_EQ(exit_status(finish(run)), 255);
        EXPECT_EQ(errors_of(run), message_bytes(message_cannot_open_input, "/proc/self/fd/3"));
        // The append open cuts the end mark before the layout is opened, as
        // for a layout that cannot be opened at all.
        EXPECT_EQ(read_bytes(dir.file("parts.lib")), append ? old_part : old_library);
    }
}

TEST_F(real_use, a_layout_renamed_over_during_the_run_gives_the_part_of_the_file_opened) {
    const std::string layout = layout_text("U1");
    // A valid layout with a single point. If the run went back to the name for any part of its
    // reading, this point would be in the library or records of the first layout would be missing
    // from it.
    const std::string other = "[DrawItems]\r\nFLSH:X=7,Y=7,other\r\n";
    temp_dir dir;
    write_bytes(dir.file("reference.pcb"), layout);
    tovrek_run reference = run_tovrek(dir.path, {"reference.pcb", "reference.lib", "U"});
    ASSERT_EQ(reference.status, 0);
    ASSERT_EQ(mkfifo(dir.file("board.pcb").c_str(), 0600), 0);
    write_bytes(dir.file("other.pcb"), other);
    child run = start({dir.path, {"board.pcb", "parts.lib", "U"}});
    // Once this open returns, the run has the FIFO open.
    int feed = open_or_fail(dir.file("board.pcb"), O_WRONLY);
    ASSERT_GE(feed, 0);
    // Half the layout is 77477 bytes, more than the 65536 a Linux pipe holds by default, so the
    // run has begun to read by the time the name changes.
    EXPECT_TRUE(write_all(feed, layout.substr(0, layout.size() / 2)));
    ASSERT_EQ(rename(dir.file("other.pcb").c_str(), dir.file("board.pcb").c_str()), 0);
    // The descriptor still leads to the FIFO although its name now belongs to the other file, so
    // the second half reaches the run as the first did.
    EXPECT_TRUE(write_all(feed, layout.substr(layout.size() / 2)));
    close(feed);
    EXPECT_EQ(exit_status(finish(run)), 0);
    EXPECT_EQ(errors_of(run), "");
    EXPECT_EQ(read_bytes(dir.file("parts.lib")), read_bytes(dir.file("reference.lib")));
}

// On a terminal the usage text, the messages and tovrek-check's report read
// as Japanese where the terminal reads UTF-8: under a UTF-8 locale, and under
// a locale that names no character set of its own (C, POSIX, none set: a
// fresh login, a container), where current terminals read UTF-8. A terminal
// whose locale names another character set, and a file, get the Shift-JIS
// bytes. The terminal is a pseudo-terminal in raw mode, so that the bytes
// read from it are the bytes the run wrote; it stands on both streams.
TEST_F(real_use, a_terminal_gets_the_texts_in_the_encoding_its_locale_reads) {
    struct text_case {
        const char *shows;
        const char *program;
        std::vector<std::string> words;
        int status;
        std::string utf8, shift_jis;
    };
    // The usage text is put together from its lines in both encodings, each line ended by CR LF,
    // since the comparison below is made byte by byte.
    std::string usage_utf8, usage_shift_jis;
    for (int i = 0; i < usage_line_count; i++) {
        usage_utf8 += std::string(usage_lines_utf8[i]) + "\r\n";
        usage_shift_jis += std::string(usage_lines_shift_jis[i]) + "\r\n";
    }
    const text_case texts[] = {
        {"tovrek's usage text", TOVREK_BINARY, {}, 0, usage_utf8, usage_shift_jis},
        {"a message with the layout's name", TOVREK_BINARY, {"missing.pcb", "parts.lib"}, 255,
         message_bytes(message_cannot_open_input.utf8, "missing.pcb"),
         message_bytes(message_cannot_open_input, "missing.pcb")},
        {"tovrek-check's report", TOVREK_CHECK_BINARY, {"missing.pcb"}, 2,
         message_bytes(check_cannot_read.utf8, "missing.pcb"), message_bytes(check_cannot_read, "missing.pcb")},
    };
    struct locale_case {
        const char *shows;
        std::vector<std::string> environment;
        bool reads_utf8;
    };
    // Each case sets all three variables, so nothing from the tests' own environment gets in. The
    // first that is not empty decides, in the order LC_ALL, LC_CTYPE, LANG: LC_ALL=C wins over the
    // Shift-JIS LANG and gives UTF-8, and LC_CTYPE=ja_JP.SJIS wins over LANG=C.UTF-8 and gives
    // Shift-JIS.
    const locale_case locales[] = {
        {"LANG=C.UTF-8", {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"}, true},
        {"LC_ALL=C over a Shift-JIS LANG", {"LC_ALL=C", "LC_CTYPE=", "LANG=ja_JP.SJIS"}, true},
        {"LANG=POSIX", {"LC_ALL=", "LC_CTYPE=", "LANG=POSIX"}, true},
        {"no locale set", {"LC_ALL=", "LC_CTYPE=", "LANG="}, true},
        {"LC_CTYPE=ja_JP.SJIS", {"LC_ALL=", "LC_CTYPE=ja_JP.SJIS", "LANG=C.UTF-8"}, false},
    };
    for (const locale_case &l : locales) {
        for (const text_case &c : texts) {
            SCOPED_TRACE(std::string(c.shows) + " under " + l.shows);
            temp_dir dir;
            // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
            // The other side can be opened only after grantpt and unlockpt have been called on
            // this one.
            int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(master, 0);
            ASSERT_EQ(grantpt(master), 0);
            ASSERT_EQ(unlockpt(master), 0);
            int terminal = open_or_fail(ptsname(master), O_RDWR | O_NOCTTY);
            ASSERT_GE(terminal, 0);
            struct termios raw;
            ASSERT_EQ(tcgetattr(terminal, &raw), 0);
            // Raw mode turns off output processing, which could otherwise make CR CR LF of each CR
            // LF and spoil the comparison.
            cfmakeraw(&raw);
            ASSERT_EQ(tcsetattr(terminal, TCSANOW, &raw), 0);
            child_setup setup{dir.path, c.words};
            setup.program = c.program;
            setup.output = terminal;
            setup.errors = terminal;
            setup.environment = l.environment;
            child run = start(setup);
            close(terminal);
            // Nothing reads the master until the run has ended, so a text has to fit in the
            // terminal's buffer; a longer one would block the run.
            EXPECT_EQ(exit_status(finish(run)), c.status);
            std::string got;
            char chunk[4096];
            // The test has closed its own copy of the terminal, so after the run's last byte the
            // read fails or nothing more comes within 200 ms. Either ends the loop.
            while (wait_readable_within(master, 200)) {
                ssize_t n = read(master, chunk, sizeof chunk);
                if (n <= 0)
                    break;
                got.append(chunk, static_cast<size_t>(n));
            }
            close(master);
            EXPECT_EQ(got, l.reads_utf8 ? c.utf8 : c.shift_jis);
            // The same on files: the Shift-JIS bytes.
            child_setup to_file{dir.path, c.words};
            to_file.program = c.program;
            to_file.environment = l.environment;
            child again = start(to_file);
            EXPECT_EQ(exit_status(finish(again)), c.status);
            // The two files are joined, so the check holds whichever of the two streams a text is
            // written to.
            EXPECT_EQ(read_bytes(again.output_path) + errors_of(again), c.shift_jis);
        }
    }
}

} // namespace
