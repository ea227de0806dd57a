// The program's texts on a Windows console (see program_text.h): whether a
// standard stream is one, decided by the console itself and never by LANG,
// and the text written through the console's own call for wide characters,
// which shows it in any code page the console is set to.
#include <cstring>

#include "program_text.h"
#include "stream_internal.h"

#include <windows.h>

namespace {

// The console a standard stream is on, or nullptr: the streams on handles
// 1 and 2 are the process's standard output and error.
HANDLE console_of(stream *s) {
    if (!usable(s) || (s->handle != 1 && s->handle != 2) || !stream_is_terminal(s))
        return nullptr;
    HANDLE h = GetStdHandle(s->handle == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode;
    if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode))
        return nullptr;
    return h;
}

// What one output may hold as wide characters; a longer one is written as
// bytes instead.
enum { wide_size = 8192 };

// Appends bytes of the code page, a LF widened as CR LF. false when they do
// not fit or do not convert.
bool widen(UINT code_page, const char *bytes, size_t length, wchar_t *wide, size_t *used) {
    while (length > 0) {
        const char *lf = static_cast<const char *>(std::memchr(bytes, '\n', length));
        size_t run = lf != nullptr ? static_cast<size_t>(lf - bytes) : length;
        if (run > 0) {
            int n = MultiByteToWideChar(code_page, 0, bytes, static_cast<int>(run), wide + *used,
                                        static_cast<int>(wide_size - *used));
            if (n <= 0)
                return false;
            *used += static_cast<size_t>(n);
        }
        if (lf == nullptr)
            break;
        if (wide_size - *used < 2)
            return false;
        wide[(*used)++] = L'\r';
        wide[(*used)++] = L'\n';
        bytes += run + 1;
        length -= run + 1;
    }
    return true;
}

} // namespace

text_form system_text_form(stream *s) {
    return console_of(s) != nullptr ? text_to_console : text_in_shift_jis;
}

int write_to_console(stream *s, const text_piece *pieces, size_t count) {
    HANDLE console = console_of(s);
    if (console == nullptr)
        return -1;
    static wchar_t wide[wide_size];
    size_t used = 0;
    for (size_t i = 0; i < count; i++) {
        const text_piece &p = pieces[i];
        bool fits = p.text != nullptr ? widen(CP_UTF8, p.text->utf8, std::strlen(p.text->utf8), wide, &used)
                                      : widen(CP_ACP, p.bytes, p.length, wide, &used);
        if (!fits)
            return -1;
    }
    DWORD written = 0;
    return WriteConsoleW(console, wide, static_cast<DWORD>(used), &written, nullptr) && written == used ? 0 : -1;
}
