// The process matters of the POSIX build (see process.h and posix_process.h).
#include "posix_process.h"
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The file that a signal ending the process cuts back first, and its
// length. The handler cuts through a handle of the guard's own, a duplicate
// of the run's, which stays open while the run's handle is closed, so that a
// signal that comes during the close still finds the file. The length is
// set while no handle is guarded, and the handle set after it, so that the
// handler never sees a length half written.
volatile sig_atomic_t guarded_handle = -1; // the guard's own duplicate
int guarded_original = -1;                 // the run's handle it stands for
volatile off_t guarded_length = 0;

// Every signal whose default action ends the process and that may be
// caught, but for those a crash raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGSYS, SIGTRAP: the journal covers those) and the two the run
// ignores to see failed writes (SIGPIPE, SIGXFSZ).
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

// The real-time signals end a process by default too.
template <class each>
void for_each_stopping_signal(each &&f) {
    for (int s : stopping_signals)
        f(s);
#ifdef SIGRTMIN
    for (int s = SIGRTMIN; s <= SIGRTMAX; s++)
        f(s);
#endif
}

// Called with the other stopping signals held back, its own action already
// back to the default: so the raise ends the process by the signal that
// came, as the one who sent it expects.
extern "C" void cut_back_and_stop(int signal_number) {
    int handle = guarded_handle;
    if (handle >= 0 && ::ftruncate(handle, guarded_length) != 0) {
        // Nothing more can be done in a handler; the signal still ends the run.
    }
    ::raise(signal_number);
}

// A signal ignored when the program began (nohup, a background job) stays
// ignored, as the one who started it asked. Each action is set and the one
// before it read in one call, and an ignored one put back; the signals are
// held back meanwhile, so that none finds the new action where the old one
// ignored it (putting SIG_IGN back discards one that came).
int catch_stopping_signals() {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = cut_back_and_stop;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for_each_stopping_signal([&](int s) { sigaddset(&action.sa_mask, s); });
    sigset_t held;
    if (::sigprocmask(SIG_BLOCK, &action.sa_mask, &held) != 0)
        return -1;
    int failed = 0;
    for_each_stopping_signal([&](int s) {
        struct sigaction before;
        if (failed || ::sigaction(s, &action, &before) != 0) {
            failed = 1;
            return;
        }
        if (before.sa_handler == SIG_IGN && ::sigaction(s, &before, nullptr) != 0)
            failed = 1;
    });
    if (::sigprocmask(SIG_SETMASK, &held, nullptr) != 0)
        failed = 1;
    return failed ? -1 : 0;
}

void close_guard() {
    int guard = guarded_handle;
    guarded_handle = -1;
    guarded_original = -1;
    if (guard >= 0)
        ::close(guard);
}

} // namespace

int posix_cut_back_on_signal(int handle, int64_t length) {
    static bool caught = false;
    if (handle < 0 || length < 0)
        return -1;
    close_guard();
    int guard = ::fcntl(handle, F_DUPFD_CLOEXEC, 3);
    if (guard < 0)
        return -1;
    guarded_length = static_cast<off_t>(length);
    guarded_original = handle;
    guarded_handle = guard;
    if (!caught) {
        if (catch_stopping_signals() != 0)
            return -1;
        caught = true;
    }
    return 0;
}

void posix_forget_cut_back(int handle) {
    if (handle >= 0 && handle == guarded_original)
        close_guard();
}

namespace {

// A write that the system refuses because the file may grow no further (a
// file-size limit) or because no one reads it any more (a pipe) becomes a
// failed write, which the run reports, rather than a signal that kills the
// process in the middle of a part.
int ignore_write_signals() {
    struct sigaction ignore;
    std::memset(&ignore, 0, sizeof ignore);
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (::sigaction(SIGPIPE, &ignore, nullptr) != 0 || ::sigaction(SIGXFSZ, &ignore, nullptr) != 0)
        return -1;
    return 0;
}

// DOS starts every program with its standard handles open; a POSIX process
// may lack some (a cron job, "2>&-"). The first file opened would then take
// the free number, and the error stream on handle 2 would write its message
// into the library. Each missing one is held by /dev/null instead.
int open_standard_handles() {
    for (int handle = 0; handle <= 2; handle++) {
        if (fcntl(handle, F_GETFD) != -1 || errno != EBADF)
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
    return open_standard_handles() == 0 && ignore_write_signals() == 0 ? 0 : -1;
}
