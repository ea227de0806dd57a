// tovrek-check over the in-memory file layer, the input being the one file
// it is given. Every run is held to what tovrek-check promises:
//   - its verdict on a layout is tovrek's: 2 exactly when tovrek, converting
//     the same bytes into a new library, fails;
//   - a file it reports as a library is one tovrek refuses as a layout (no
//     library has a draw-item section);
//   - --quiet prints nothing and gives the same verdict as the full report;
//   - the report goes to standard output alone, every line of it begins
//     with the file's name, and it changes no file and makes none.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check.h"
#include "check_messages.h"
#include "memory_files.h"
#include "run.h"
#include "stream.h"

namespace {

const char file_path[] = "board.pcb";
const char library_path[] = "fresh.lib";

[[noreturn]] void fail(const char *what, const std::string &detail = "") {
    std::fprintf(stderr, "check_fuzzer: %s\n%s\n", what, detail.c_str());
    std::abort();
}

struct report {
    int verdict;
    std::string out;
};

report check(const std::string &bytes, bool quiet) {
    memory_streams_reset();
    memory_file_put(file_path, bytes);
    std::vector<const char *> words = {"tovrek-check"};
    if (quiet)
        words.push_back("--quiet");
    words.push_back(file_path);
    words.push_back(nullptr);
    int verdict = check_run(static_cast<int>(words.size()) - 1, const_cast<char **>(words.data()));
    stream_finish();
    if (!memory_file_get(memory_stderr).empty())
        fail("tovrek-check wrote to the error stream", memory_file_get(memory_stderr));
    if (memory_file_get(file_path) != bytes)
        fail("tovrek-check changed the file it checked");
    if (memory_file_exists(library_path) || memory_temporary_exists())
        fail("tovrek-check made a file");
    return {verdict, memory_file_get(memory_stdout)};
}

int convert(const std::string &bytes) {
    memory_streams_reset();
    memory_file_put(file_path, bytes);
    const char *words[] = {"tovrek", file_path, library_path, "P", nullptr};
    int result = run(4, const_cast<char **>(words));
    stream_finish();
    return result;
}

// The Shift-JIS text of a message up to its first argument after the name.
std::string fixed_part(const program_text &text) {
    std::string all = text.shift_jis;
    size_t start = all.find("%s") + 2;
    return all.substr(start, all.find("%s", start) - start);
}

bool every_line_names(const std::string &out, const std::string &name) {
    size_t at = 0;
    while (at < out.size()) {
        if (out.compare(at, name.size(), name) != 0)
            return false;
        size_t end = out.find('\n', at);
        if (end == std::string::npos)
            return false;
        at = end + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    report quiet = check(bytes, true);
    report loud = check(bytes, false);
    if (quiet.verdict < 0 || quiet.verdict > 2)
        fail("a verdict out of its range");
    if (!quiet.out.empty())
        fail("--quiet printed", quiet.out);
    if (loud.verdict != quiet.verdict)
        fail("--quiet changed the verdict", loud.out);
    if (loud.out.empty() || !every_line_names(loud.out, file_path))
        fail("a report line that does not begin with the file's name", loud.out);

    int converted = convert(bytes);
    bool told_a_library = loud.out.find(fixed_part(check_library_summary)) != std::string::npos;
    if (told_a_library) {
        if (converted != -1)
            fail("tovrek converted a file tovrek-check reads as a library", loud.out);
        return 0;
    }
    if ((converted == -1) != (loud.verdict == check_failed))
        fail(converted == -1 ? "tovrek refused a layout tovrek-check passed" : "tovrek converted a layout tovrek-check failed",
             loud.out);
    return 0;
}
