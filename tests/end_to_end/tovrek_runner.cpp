/*
 * Starts the tovrek binary as a child process and turns what it leaves behind into values a test
 * can compare. run_tovrek sends both output streams to capture files, waits for the child to end,
 * then loads them through read_bytes. The other helpers prepare or inspect files byte for byte and
 * build the expected usage text.
 */
#include "tovrek_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "messages.h"
#include "temp_dir.h"

tovrek_run run_tovrek(const std::string &folder, const std::vector<std::string> &words) {
    // The captures live outside the folder, so that it holds only what tovrek made.
    temp_dir capture;
    std::string out_path = capture.file("stdout");
    std::string err_path = capture.file("stderr");
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(TOVREK_BINARY));
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 127 can therefore also mean that the redirection, the chdir or the exec failed.
        // _exit skips the exit handlers and stdio buffers inherited from the parent, whose pending
        // output could otherwise appear twice.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(folder.c_str()) != 0)
            _exit(127);
        // This runs after the chdir, so a relative TOVREK_BINARY would be looked up from inside
        // folder.
        execv(TOVREK_BINARY, argv.data());
        _exit(127);
    }
    int wait_status = 0;
    waitpid(child, &wait_status, 0);
    tovrek_run r;
    r.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    r.errors = read_bytes(err_path);
    r.output = read_bytes(out_path);
    return r;
}

std::string read_bytes(const std::string &path) {
    std::string bytes;
    // A file that cannot be opened reads the same as an empty one.
    FILE *in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return bytes;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        bytes.append(chunk, n);
    std::fclose(in);
    return bytes;
}

void write_bytes(const std::string &path, const std::string &bytes) {
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
}

bool file_exists(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a dangling symlink counts as existing.
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> folder_names(const std::string &folder) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string usage_bytes() {
    std::string text;
    for (const char *line : usage_lines_shift_jis)
        text += std::string(line) + "\r\n";
    return text;
}
