// The form of the program's texts on a POSIX terminal (see program_text.h).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "program_text.h"

namespace {

// Whether a locale name (language_territory.codeset@modifier) names the
// codeset UTF-8, however it is spelt: UTF-8, utf8, UTF8.
bool names_utf8(const char *locale) {
    const char *codeset = std::strchr(locale, '.');
    if (codeset == nullptr)
        return false;
    const char want[] = "utf8";
    size_t matched = 0;
    for (const char *c = codeset + 1; *c != '\0' && *c != '@'; c++) {
        if (*c == '-')
            continue;
        if (matched == sizeof want - 1 || std::tolower(static_cast<unsigned char>(*c)) != want[matched])
            return false;
        matched++;
    }
    return matched == sizeof want - 1;
}

// The locale that names no character set of its own: its bytes are
// whatever the terminal reads, and terminals read UTF-8 now.
bool names_no_character_set(const char *locale) {
    return std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;
}

// The locale's character set comes from the first of LC_ALL, LC_CTYPE and
// LANG that is set and not empty, as POSIX orders them; with none set it is
// the C locale's.
bool terminal_reads_utf8() {
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return names_utf8(value) || names_no_character_set(value);
    }
    return true;
}

} // namespace

text_form system_text_form(stream *s) {
    return stream_is_terminal(s) && terminal_reads_utf8() ? text_in_utf8 : text_in_shift_jis;
}

// A POSIX terminal reads bytes; no form here is the console's.
int write_to_console(stream *, const text_piece *, size_t) {
    return -1;
}
