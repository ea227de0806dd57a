// tovrek-check run in-process over the in-memory file layer, as the check
// tests call it, and the bytes its texts come to on a pipe.
#ifndef TOVREK_TESTS_CHECK_CHECK_WORDS_H
#define TOVREK_TESTS_CHECK_CHECK_WORDS_H

#include <string>
#include <vector>

#include "program_text.h"

// The text in Shift-JIS, as a pipe gets it, each %s filled with the next
// argument and its line end as CR LF.
std::string filled(const program_text &text, const std::vector<std::string> &arguments);

struct report {
    int verdict;
    std::string out; // standard output
};

// check_run with these words after the program name, its streams finished.
report check_words(const std::vector<const char *> &words);

#endif
