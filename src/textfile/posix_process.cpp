// The process matters of the POSIX build (see process.h and posix_process.h).
//
// A stop is a signal whose default action ends the process. While the run
// changes its library the stops are blocked, so that none can come between
// two of the run's steps; the run asks for a pending one where it can take
// its part back, and then ends by it. No handler runs: what the run does
// about a stop, it does in its own straight sequence.
#include "posix_process.h"
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// Every signal whose default action ends the process and that may be
// blocked, but for those a crash raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGSYS, SIGTRAP: blocking them would not stop the crash, and the
// library's journal covers it) and the two the run blocks from its start to
// see its failed writes (SIGPIPE, SIGXFSZ).
const int stopping_signals[] = {
    SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGIO
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The stops, the real-time signals among them, which end a process by
// default too.
sigset_t stops() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : stopping_signals)
        sigaddset(&set, s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; s++)
        sigaddset(&set, s);
#endif
    return set;
}

// A blocked signal stays pending even where its action is to ignore it;
// such a one, which the process was started to ignore (nohup, a background
// job), is no stop. Each is asked about once.
sigset_t known_ignored;
bool ignored_known = false;

bool ignored(int s) {
    if (!ignored_known) {
        sigemptyset(&known_ignored);
        ignored_known = true;
    }
    if (sigismember(&known_ignored, s))
        return true;
    struct sigaction action;
    if (::sigaction(s, nullptr, &action) != 0 || action.sa_handler != SIG_IGN)
        return false;
    sigaddset(&known_ignored, s);
    return true;
}

} // namespace

int posix_hold_stops() {
    sigset_t set = stops();
    return ::sigprocmask(SIG_BLOCK, &set, nullptr) == 0 ? 0 : -1;
}

int posix_pending_stop() {
    sigset_t pending;
    if (::sigpending(&pending) != 0)
        return 0;
    sigset_t set = stops();
    for (int s = 1; s < NSIG; s++)
        if (sigismember(&set, s) == 1 && sigismember(&pending, s) == 1 && !ignored(s))
            return s;
    return 0;
}

void process_end_by_stop(int stop) {
    // Its action is the default one, so letting it through ends the process.
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, stop);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(stop);
    ::_exit(128 + stop);
}

namespace {

// A write that the system refuses because the file may grow no further (a
// file-size limit) or because no one reads it any more (a pipe) becomes a
// failed write, which the run reports, rather than a signal that kills the
// process in the middle of a part. Blocked, either signal is kept from the
// process just as ignored (the write fails with EFBIG or EPIPE), and one
// sigprocmask blocks both where each would need a sigaction of its own.
int block_write_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    sigaddset(&set, SIGXFSZ);
    return ::sigprocmask(SIG_BLOCK, &set, nullptr) == 0 ? 0 : -1;
}

// DOS starts every program with its standard handles open; a POSIX process
// may lack some (a cron job, "2>&-"). The first file opened would then take
// the free number, and the error stream on handle 2 would write its message
// into the library. Each missing one is held by /dev/null instead.
int open_standard_handles() {
    for (int handle = 0; handle <= 2; handle++) {
        if (posix_handle_is_open(handle))
            continue;
        int held = ::open("/dev/null", O_RDWR);
        if (held != handle) {
            if (held >= 0)
                ::close(held);
            return -1;
        }
    }
    return 0;
}

} // namespace

int process_setup() {
    return open_standard_handles() == 0 && block_write_signals() == 0 ? 0 : -1;
}
