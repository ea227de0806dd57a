// Starts a program and records, in a file, how far it got and how it ended:
//
//   wine_launcher.exe RECORD PROGRAM [ARG ...]
//
// runs the rest of its own command line exactly as it was given (no word is
// split and quoted again, so arguments in the code page pass unchanged), with
// this process's standard handles, waits for it, and ends with its exit code.
// RECORD, which must not exist yet, gets one line at each step:
//   starting        just before the program is made
//   not started E   it could not be made (E: GetLastError)
//   started         just before its first instruction is let run
//   exit N          it has ended with the exit code N
// The program is made suspended, in a job that kills it when the job's last
// handle goes, and let run only once "started" is written: a record without
// "started" is a program none of whose code ran, even if this launcher was
// lost in between. The record is written on the Windows side, where a failure
// of wine's while it tears a process down cannot take the program's exit code
// back; no record at all is a start of wine that never got as far as this
// launcher. tests/cross/wine_run.sh reads it.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Past the program's own name, which ends at the next quote if it starts
// with one and at a blank otherwise.
const wchar_t *skip_program_name(const wchar_t *line) {
    if (*line == L'"') {
        line++;
        while (*line != L'\0' && *line != L'"')
            line++;
        return *line == L'"' ? line + 1 : line;
    }
    while (*line != L'\0' && *line != L' ' && *line != L'\t')
        line++;
    return line;
}

const wchar_t *skip_blanks(const wchar_t *line) {
    while (*line == L' ' || *line == L'\t')
        line++;
    return line;
}

// Takes one argument word as the C runtime splits it (backslashes count only
// before a quote, a quote toggles quoting, "" inside quotes is one quote)
// into word; returns the rest of the line, or nullptr when the word does
// not fit.
const wchar_t *take_word(const wchar_t *line, wchar_t *word, size_t size) {
    size_t length = 0;
    bool quoted = false;
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
        size_t backslashes = 0;
        while (line[backslashes] == L'\\')
            backslashes++;
        size_t put = backslashes;
        wchar_t character = L'\0';
        if (line[backslashes] == L'"') {
            put = backslashes / 2;
            if (backslashes % 2 == 1) {
                character = L'"';
            } else if (quoted && line[backslashes + 1] == L'"') {
                character = L'"';
                line++;
            } else {
                quoted = !quoted;
            }
            line += backslashes + 1;
        } else if (backslashes == 0) {
            character = *line++;
        } else {
            line += backslashes;
        }
        if (length + put + 1 >= size)
            return nullptr;
        for (size_t i = 0; i < put; i++)
            word[length++] = L'\\';
        if (character != L'\0')
            word[length++] = character;
    }
    word[length] = L'\0';
    return line;
}

int record(HANDLE file, const char *text) {
    DWORD written = 0;
    DWORD size = static_cast<DWORD>(std::strlen(text));
    return WriteFile(file, text, size, &written, nullptr) && written == size ? 0 : -1;
}

int fail(const char *what) {
    std::fprintf(stderr, "wine_launcher: %s (error %lu)\n", what, GetLastError());
    return 2;
}

// A job that kills what is in it once its last handle is closed, this
// process's end included; nullptr when one cannot be had.
HANDLE make_job() {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

// The longest command line Windows takes, its end included.
constexpr size_t command_line_size = 32768;
wchar_t record_name[MAX_PATH + 1];
wchar_t command_line[command_line_size];

}  // namespace

int main() {
    const wchar_t *rest = skip_blanks(skip_program_name(GetCommandLineW()));
    rest = take_word(rest, record_name, sizeof record_name / sizeof record_name[0]);
    if (rest == nullptr || record_name[0] == L'\0')
        return fail("usage: wine_launcher.exe RECORD PROGRAM [ARG ...]");
    rest = skip_blanks(rest);
    if (*rest == L'\0' || std::wcslen(rest) >= command_line_size)
        return fail("no program to start, or its command line is too long");
    std::wcscpy(command_line, rest);

    HANDLE file = CreateFileW(record_name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fail("cannot make the record");
    HANDLE job = make_job();
    if (job == nullptr)
        return fail("cannot make the job");
    if (record(file, "starting\n") != 0)
        return fail("cannot write the record");

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command_line, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                        nullptr, &startup, &process)) {
        DWORD error = GetLastError();
        char line[64];
        std::snprintf(line, sizeof line, "not started %lu\n", error);
        record(file, line);
        std::fprintf(stderr, "wine_launcher: cannot start the program (error %lu)\n", error);
        return 1;
    }
    if (!AssignProcessToJobObject(job, process.hProcess)) {
        TerminateProcess(process.hProcess, 1);
        return fail("cannot put the program in the job");
    }
    if (record(file, "started\n") != 0) {
        TerminateProcess(process.hProcess, 1);
        return fail("cannot write the record");
    }
    if (ResumeThread(process.hThread) == static_cast<DWORD>(-1))
        return fail("cannot let the program run");

    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &code))
        return fail("cannot wait for the program");
    char line[32];
    std::snprintf(line, sizeof line, "exit %lu\n", code);
    if (record(file, line) != 0)
        return fail("cannot write the record");
    CloseHandle(file);
    return static_cast<int>(code);
}
