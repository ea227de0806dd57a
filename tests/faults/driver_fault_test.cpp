// The run over the in-memory file layer when the library's close fails: the
// part is already written, but a failed run must not leave it behind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_files.h"
#include "run.h"
#include "stream.h"

namespace {

const char layout_text[] = "[DrawItems]\r\nFLSH:X=10.5,Y=20,a\r\nLINE:XS=10.5,YS=15,XE=12.5,YE=20,c\r\n";
const char old_part[] = "[Libraries]\r\nGROUP:OLD\r\nENDGR:\r\n";

// library_afterwards is empty wherever the run starts the library afresh, since old content it
// overwrote is not brought back. Only an append to an existing library has earlier bytes to keep.
struct close_case {
    const char *name;
    std::vector<const char *> words; // after the program name
    bool library_exists;
    std::string library_afterwards;
};

// Without this, GoogleTest would dump the raw bytes of the struct when a row fails.
void PrintTo(const close_case &c, std::ostream *out) { *out << c.name; }

class failing_library_close : public ::testing::TestWithParam<close_case> {};

TEST_P(failing_library_close, fails_and_takes_the_part_back) {
    const close_case &c = GetParam();
    memory_files_reset();
    stream_setup(&memory_file_ops);
    memory_file_put("board.pcb", layout_text);
    // The append form cuts off the two trailing 0x1A bytes, so its row expects old_part alone
    // afterwards.
    if (c.library_exists) memory_file_put("parts.lib", std::string(old_part) + "\x1a\x1a");
    memory_file_fail_close("parts.lib");

    std::vector<char *> argv = {const_cast<char *>("tovrek")};
    for (const char *w : c.words) argv.push_back(const_cast<char *>(w));
    argv.push_back(nullptr);
    // argc leaves out the closing null: tovrek, board.pcb, parts.lib, R2 and /A make six pointers
    // but an argc of 5.
    int result = run(static_cast<int>(argv.size()) - 1, argv.data());
    stream_finish();

    // As the exit status of a process, -1 would show as 255, because only the low eight bits
    // survive.
    EXPECT_EQ(result, -1);
    // "出力ファイルに書き込めません:parts.lib." in Shift-JIS, then CR LF.
    EXPECT_EQ(memory_file_get(memory_stderr),
              "\x8f\x6f\x97\xcd\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e"
              "\x82\xdf\x82\xdc\x82\xb9\x82\xf1:parts.lib.\r\n");
    EXPECT_EQ(memory_file_get("parts.lib"), c.library_afterwards);
}

// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    table, failing_library_close,
    ::testing::Values(
        close_case{"two_arguments_over_an_old_library", {"board.pcb", "parts.lib"}, true, ""},
        close_case{"three_arguments_new_library", {"board.pcb", "parts.lib", "U1"}, false, ""},
        close_case{"append_to_an_old_library", {"board.pcb", "parts.lib", "R2", "/A"}, true,
                   old_part},
        close_case{"append_to_a_new_library", {"board.pcb", "parts.lib", "R2", "/a"}, false, ""}),
    [](const ::testing::TestParamInfo<close_case> &info) { return std::string(info.param.name); });

} // namespace
