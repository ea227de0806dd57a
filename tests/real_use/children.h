// Runs of the built tovrek as child processes, set up as a shell would start
// them, and the waits a test needs for them; every wait is bounded.
#ifndef TOVREK_TESTS_REAL_USE_CHILDREN_H
#define TOVREK_TESTS_REAL_USE_CHILDREN_H

#include <sys/types.h>

#include <string>
#include <vector>

// The descriptor, or -1 after a test failure saying why.
int open_or_fail(const std::string &path, int flags);
// false when the run stopped reading first.
bool write_all(int fd, const std::string &bytes);

// How a child is started. Every descriptor the test holds is close-on-exec,
// so the child has only those given here.
struct child_setup {
    std::string folder;
    std::vector<std::string> words;  // after the program name
    int input = -1;                  // descriptor for 0, or /dev/null
    int output = -1;                 // descriptor for 1, or a capture file
    int errors = -1;                 // descriptor for 2, or a capture file
    int notify = -1;                 // passed on as descriptor 9
    int substituted = -1;            // passed on as descriptor 63, as bash's <(...) gives it
    long long file_size_limit = -1;  // RLIMIT_FSIZE in bytes
    std::vector<std::string> environment = {}; // added to the test's own
    int user = -1;                   // the user and group it runs as (a test run as root), or the test's
    std::vector<std::string> wrapper = {}; // a program (found on PATH) and its words, that starts tovrek
    const char *program = TOVREK_BINARY; // tovrek, or the package's other program
};

struct child {
    pid_t pid = -1;
    std::string output_path, errors_path;
};

const int notify_descriptor = 9;
const int substituted_descriptor = 63;

// Starts tovrek in the folder, its captures there too.
child start(const child_setup &setup);

const int wait_limit_ms = 30000;
// The wait status, or -1 when the child did not end in time (it is killed).
int finish(const child &c);
// The exit status, or -1 when the run did not exit (a signal ended it).
int exit_status(int wait_status);
std::string errors_of(const child &c);

// Waits until one byte can be read from fd; false when none came in time.
bool wait_readable_within(int fd, int milliseconds);
bool wait_readable(int fd);

// Starts appends of board.pcb to parts.lib in the folder all at once, the
// parts named P0, P1 and on.
std::vector<child> start_appends(const std::string &folder, int runs);

// The part one lone append of the layout makes, named name.
std::string lone_part(const std::string &layout, const std::string &name);

#endif
