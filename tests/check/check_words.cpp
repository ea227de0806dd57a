/*
 * Runs the checker inside the test process on an argv built from the given words, and returns its
 * verdict with the in-memory standard output. filled makes the text to look for in that output.
 */
#include "check_words.h"

#include "check.h"
#include "memory_files.h"
#include "stream.h"

std::string filled(const program_text &text, const std::vector<std::string> &arguments) {
    std::string out;
    size_t next = 0;
    for (const char *c = text.shift_jis; *c != '\0'; c++) {
        if (c[0] == '%' && c[1] == 's') {
            out += next < arguments.size() ? arguments[next++] : "";
            c++;
        } else if (*c == '\n') {
            out += "\r\n";
        } else {
            out += *c;
        }
    }
    return out;
}

report check_words(const std::vector<const char *> &words) {
    std::vector<char *> argv = {const_cast<char *>("tovrek-check")};
    for (const char *w : words)
        argv.push_back(const_cast<char *>(w));
    argv.push_back(nullptr);
    // The closing null is not counted: three words make five entries and an argc of 4.
    int verdict = check_run(static_cast<int>(argv.size()) - 1, argv.data());
    stream_finish();
    return {verdict, memory_file_get(memory_stdout)};
}
