// The process matters of the Windows build (see process.h and
// win32_process.h).
#include "process.h"
#include "win32_process.h"

namespace {

// The file a console event cuts back first, and its length. As in the
// POSIX build, the cut goes through a handle of the guard's own, a
// duplicate of the run's, which stays open while the run's handle is
// closed; the length is set while no file is guarded, and the file after it.
HANDLE volatile guarded_file = nullptr; // the guard's own duplicate
int guarded_original = -1;              // the layer's handle it stands for
volatile LONGLONG guarded_length = 0;

// The run's own thread. Windows calls an event's handler on a thread of its
// own while the run goes on; the handler stops the run's thread before it
// cuts, so that no write of the run can land after the cut.
HANDLE run_thread = nullptr;

void stop_the_run_thread() {
    if (run_thread == nullptr || SuspendThread(run_thread) == static_cast<DWORD>(-1))
        return;
    // A thread stops once it leaves the kernel; asking for its registers
    // waits until it has, so that a write under way has ended and no other
    // can begin.
    CONTEXT registers;
    registers.ContextFlags = CONTEXT_CONTROL;
    GetThreadContext(run_thread, &registers);
}

// Ctrl-C, Ctrl-Break, the console window closed, a logoff or a shutdown:
// each would end the process. The status is the one Windows gives a program
// that Ctrl-C ended.
BOOL WINAPI cut_back_and_stop(DWORD) {
    stop_the_run_thread();
    HANDLE file = guarded_file;
    if (file != nullptr) {
        LARGE_INTEGER at;
        at.QuadPart = guarded_length;
        if (SetFilePointerEx(file, at, nullptr, FILE_BEGIN))
            SetEndOfFile(file);
    }
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

void close_guard() {
    HANDLE guard = guarded_file;
    guarded_file = nullptr;
    guarded_original = -1;
    if (guard != nullptr)
        CloseHandle(guard);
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

int win32_cut_back_on_signal(int handle, HANDLE file, int64_t length) {
    static bool caught = false;
    if (handle < 0 || length < 0)
        return -1;
    close_guard();
    HANDLE process = GetCurrentProcess();
    HANDLE guard = nullptr;
    if (!DuplicateHandle(process, file, process, &guard, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return -1;
    guarded_length = length;
    guarded_original = handle;
    guarded_file = guard;
    if (!caught) {
        if (run_thread == nullptr &&
            !DuplicateHandle(process, GetCurrentThread(), process, &run_thread,
                             THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, 0))
            return -1;
        if (!SetConsoleCtrlHandler(cut_back_and_stop, TRUE))
            return -1;
        caught = true;
    }
    return 0;
}

void win32_forget_cut_back(int handle) {
    if (handle >= 0 && handle == guarded_original)
        close_guard();
}
