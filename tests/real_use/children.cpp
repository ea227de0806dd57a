// Runs of the built tovrek as child processes (see children.h).
#include "children.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "temp_dir.h"
#include "tovrek_runner.h"

// Runs the binary at TOVREK_BINARY in forked children and gives tests the means to feed, wait for
// and read them. start prepares the environment, arguments and capture paths before forking, and
// the child then wires its descriptors, signals and limits and calls execve. The returned child
// carries the pid that finish polls and reaps, and exit_status decodes what finish returns.
// Captures are complete only once the run has ended, so finish comes before errors_of.
extern char **environ;

namespace {

// The environment of the test with the settings added, each replacing one of
// the same name. A sanitized tovrek wants its runtime first in the library
// list; a preloaded library only passes calls on, so the order is harmless.
std::vector<std::string> environment_with(const std::vector<std::string> &settings) {
    std::vector<std::string> all;
    std::string asan_options = "ASAN_OPTIONS=verify_asan_link_order=0";
    for (char **e = environ; *e != nullptr; e++) {
        std::string entry = *e;
        if (entry.compare(0, 13, "ASAN_OPTIONS=") == 0) {
            // Inherited options follow the test's own: ASAN_OPTIONS=detect_leaks=0 becomes
            // ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0.
            asan_options += ":" + entry.substr(13);
            continue;
        }
        bool replaced = false;
        // The comparison includes the '=', so LANG= does not displace LANGUAGE=. Each setting must
        // contain one: without it the compared length is 0 and every entry matches.
        for (const std::string &s : settings)
            replaced = replaced || entry.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
        if (!replaced)
            all.push_back(entry);
    }
    all.insert(all.end(), settings.begin(), settings.end());
    all.push_back(asan_options);
    return all;
}

// Never reset, so two runs started in one folder get different capture files.
int capture_number = 0;

} // namespace

// No mode is passed to open, so flags must not contain O_CREAT. The failure recorded is not fatal,
// so callers still have to check for -1.
int open_or_fail(const std::string &path, int flags) {
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        ADD_FAILURE() << "cannot open " << path << ": " << std::strerror(errno);
    return fd;
}

// One write may take only part of the bytes, hence the loop. SIGPIPE must be ignored by the
// caller, or a closed pipe ends the test program instead of returning false.
bool write_all(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A run as another user must reach its program and the library preloaded
// into it, but the build may sit in a folder only its owner can enter (a
// clone in a folder of mktemp -d): such a run takes copies of them, in a
// folder anyone may enter, each made once.
const char *copy_another_user_reaches(const std::string &path) {
    enum { most = 4 };
    static temp_dir copies;
    static std::string copied[most], copies_of[most];
    for (int i = 0; i < most; i++) {
        if (copies_of[i] == path)
            return copied[i].c_str();
        if (!copies_of[i].empty())
            continue;
        size_t slash = path.rfind('/');
        copied[i] = copies.file(slash == std::string::npos ? path : path.substr(slash + 1));
        write_whole(copied[i], read_whole(path));
        if (chmod(copies.path.c_str(), 0755) != 0 || chmod(copied[i].c_str(), 0755) != 0)
            std::abort();
        copies_of[i] = path;
        return copied[i].c_str();
    }
    std::abort();
}

std::vector<std::string> environment_another_user_reaches(std::vector<std::string> environment) {
    const std::string preload = "LD_PRELOAD=";
    for (std::string &e : environment)
        if (e.compare(0, preload.size(), preload) == 0)
            e = preload + copy_another_user_reaches(e.substr(preload.size()));
    return environment;
}

child start(const child_setup &setup) {
    child c;
    // The captures are in the folder the run works in, which tests of the
    // folder for the layout's copy keep apart.
    capture_number++;
    c.output_path = setup.folder + "/stdout-" + std::to_string(capture_number);
    c.errors_path = setup.folder + "/stderr-" + std::to_string(capture_number);
    std::vector<std::string> env_text = environment_with(
        setup.user >= 0 ? environment_another_user_reaches(setup.environment) : setup.environment);
    std::vector<char *> envp;
    for (std::string &e : env_text)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const char *program = setup.user >= 0 ? copy_another_user_reaches(setup.program) : setup.program;
    std::vector<std::string> argv_text = setup.wrapper;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), setup.words.begin(), setup.words.end());
    std::vector<char *> argv;
    for (std::string &w : argv_text)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);
    c.pid = fork();
    if (c.pid == 0) {
        const int capture = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
        int in = setup.input >= 0 ? setup.input : open("/dev/null", O_RDONLY | O_CLOEXEC);
        int out = setup.output >= 0 ? setup.output : open(c.output_path.c_str(), capture, 0644);
        int err = setup.errors >= 0 ? setup.errors : open(c.errors_path.c_str(), capture, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (setup.notify >= 0 && dup2(setup.notify, notify_descriptor) < 0)
            _exit(126);
        if (setup.substituted >= 0 && dup2(setup.substituted, substituted_descriptor) < 0)
            _exit(126);
        // Whatever the test program was started with stays behind too.
        for (int fd = 3; fd < 1024; fd++)
            if ((fd != notify_descriptor || setup.notify < 0) &&
                (fd != substituted_descriptor || setup.substituted < 0))
                close(fd);
        // The test ignores SIGPIPE for itself; the run must start as a shell
        // starts it, with the default actions.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        if (setup.file_size_limit >= 0) {
            rlim_t limit = static_cast<rlim_t>(setup.file_size_limit);
            struct rlimit size = {limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &size) != 0)
                _exit(126);
        }
        if (chdir(setup.folder.c_str()) != 0)
            _exit(126);
        if (setup.user >= 0 && (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(setup.user)) != 0 ||
                                setuid(static_cast<uid_t>(setup.user)) != 0))
            _exit(126);
        if (!setup.wrapper.empty()) {
            environ = envp.data();
            execvp(argv[0], argv.data());
            _exit(127);
        }
        execve(program, argv.data(), envp.data());
        _exit(127);
    }
    if (c.pid < 0)
        ADD_FAILURE() << "cannot fork";
    return c;
}

// Polls every 5 ms, up to 6000 times. Success reaps the child, so call this once per child.
int finish(const child &c) {
    for (int waited = 0; waited < wait_limit_ms; waited += 5) {
        int status = 0;
        if (waitpid(c.pid, &status, WNOHANG) == c.pid)
            return status;
        usleep(5000);
    }
    kill(c.pid, SIGKILL);
    waitpid(c.pid, nullptr, 0);
    ADD_FAILURE() << "tovrek did not end within " << wait_limit_ms << " ms";
    return -1;
}

int exit_status(int wait_status) {
    // On Linux, exit code 255 arrives as status 65280 and yields 255; death by SIGKILL arrives as
    // 9 and yields -1.
    return wait_status >= 0 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

std::string errors_of(const child &c) {
    return read_bytes(c.errors_path);
}

bool wait_readable_within(int fd, int milliseconds) {
    struct pollfd p = {fd, POLLIN, 0};
    // A hangup or error alone also makes poll return 1, so POLLIN is tested separately.
    return poll(&p, 1, milliseconds) == 1 && (p.revents & POLLIN);
}

bool wait_readable(int fd) {
    return wait_readable_within(fd, wait_limit_ms);
}

// Returns without waiting; element i is the run for part Pi, and the caller must finish each.
std::vector<child> start_appends(const std::string &folder, int runs) {
    std::vector<child> children;
    for (int i = 0; i < runs; i++)
        children.push_back(start({folder, {"board.pcb", "parts.lib", "P" + std::to_string(i), "/A"}}));
    return children;
}

std::string lone_part(const std::string &layout, const std::string &name) {
    temp_dir dir;
    write_bytes(dir.file("board.pcb"), layout);
    tovrek_run r = run_tovrek(dir.path, {"board.pcb", "part.lib", name, "/A"});
    EXPECT_EQ(r.status, 0);
    return read_bytes(dir.file("part.lib"));
}
