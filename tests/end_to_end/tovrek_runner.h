// Runs the built tovrek in a folder and collects what it leaves behind.
#ifndef TOVREK_TESTS_END_TO_END_RUNNER_H
#define TOVREK_TESTS_END_TO_END_RUNNER_H

#include <string>
#include <vector>

#include "message_bytes.h"

struct tovrek_run {
    int status;         // the exit status, or -1 when it did not exit
    std::string errors; // the bytes of the error stream
    std::string output; // the bytes of standard output
};

// Runs tovrek with the words (after the program name) in the folder.
tovrek_run run_tovrek(const std::string &folder, const std::vector<std::string> &words);

std::string read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);
// The names in a folder, sorted.
std::vector<std::string> folder_names(const std::string &folder);

// The 14 usage lines, each with CR LF.
std::string usage_bytes();

#endif
