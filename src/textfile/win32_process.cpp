// The process matters of the Windows build (see process.h and
// win32_process.h).
//
// Windows tells a console event (Ctrl-C, Ctrl-Break, the console window
// closed, a logoff or a shutdown) to a handler on a thread of its own, while
// the run goes on. Once the run holds the stops, the handler only tells the
// run and waits: the run takes its part back where it looks for a stop and
// then ends the process itself, so that nothing but the run's own straight
// sequence ever touches the library. Before that, an event ends the process
// as Windows always does, and nothing has changed.
#include "process.h"
#include "win32_process.h"

#include <windows.h>

namespace {

// The event that came, plus one; 0 while none has. Written once by the
// handler's thread and read by the run's.
volatile LONG stop_came = 0;

BOOL WINAPI tell_the_run(DWORD event) {
    stop_came = static_cast<LONG>(event) + 1;
    // Returning would let Windows end the process (or pass the event on);
    // the run ends it once its part is back, or goes past its commit point.
    for (;;)
        Sleep(INFINITE);
}

// Every standard handle that is missing (a program started without a
// console, a service) is held by NUL, so that the messages have somewhere
// to go and no file of the run takes its place.
int open_standard_handles() {
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (DWORD which : standard) {
        HANDLE h = GetStdHandle(which);
        if (h != nullptr && h != INVALID_HANDLE_VALUE)
            continue;
        HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (nul == INVALID_HANDLE_VALUE || !SetStdHandle(which, nul))
            return -1;
    }
    return 0;
}

} // namespace

int process_setup() {
    // A drive without a disk fails its open, as on any system, rather than
    // asking the user in a dialog box. Windows has no signal for a write to
    // a pipe nobody reads: the write fails, and the run reports it.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return open_standard_handles();
}

int win32_hold_stops() {
    static bool held = false;
    if (!held && !SetConsoleCtrlHandler(tell_the_run, TRUE))
        return -1;
    held = true;
    return 0;
}

int win32_pending_stop() {
    return static_cast<int>(stop_came);
}

// The status Windows gives every program that Ctrl-C ended.
void process_end_by_stop(int) {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}
