// The Win32 file layer: what only Windows has. The temporary copy of a
// layout is a file in the folder Windows keeps for them that goes with its
// handle; NUL is a device, no console; a layout through a named pipe reads
// as the same bytes from a file do; a missing standard handle is held by NUL.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <windows.h>

#include "block_cache.h"
#include "environment.h"
#include "process.h"
#include "stream.h"
#include "temp_dir.h"

namespace {

class win32_files : public ::testing::Test {
protected:
    temp_dir dir;
    void SetUp() override { stream_setup(block_cache_over(&system_file_ops)); }
    void TearDown() override { stream_finish(); }
};

std::vector<std::string> names_in(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(win32_files, a_temporary_file_lives_in_the_temp_folder_until_its_handle_closes)
{
    // GetTempPath takes TMP first.
    std::string folder = dir.file("tmp");
    std::filesystem::create_directory(folder);
    const char *before = std::getenv("TMP");
    std::string saved = before != nullptr ? before : "";
    set_environment("TMP", (folder + "\\").c_str());
    int handle = system_file_ops.open_temporary();
    set_environment("TMP", before != nullptr ? saved.c_str() : nullptr);
    ASSERT_GE(handle, 0);
    std::vector<std::string> names = names_in(folder);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("tovrek-", 0), 0u) << names[0];
    EXPECT_EQ(system_file_ops.write(handle, "copied\r\n", 8), 8);
    EXPECT_EQ(system_file_ops.seek(handle, 0, 0), 0);
    char back[16] = {};
    EXPECT_EQ(system_file_ops.read(handle, back, sizeof back), 8);
    EXPECT_STREQ(back, "copied\r\n") << "a binary handle: no CR added or dropped";
    EXPECT_EQ(system_file_ops.close(handle), 0);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{});
}

TEST_F(win32_files, nul_is_a_device_that_takes_everything_and_has_no_end)
{
    int handle = system_file_ops.open("NUL", file_open_create_keep);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(system_file_ops.is_char_device(handle), 1);
    EXPECT_EQ(system_file_ops.is_regular_file(handle), 0);
    EXPECT_EQ(system_file_ops.is_terminal(handle), 0);
    EXPECT_EQ(system_file_ops.write(handle, "part\r\n", 6), 6);
    EXPECT_EQ(system_file_ops.seek(handle, 0, 2), -1);
    EXPECT_EQ(system_file_ops.close(handle), 0);

    stream *s = stream_open_library("NUL", true);
    ASSERT_NE(s, nullptr) << "a library on NUL, as on /dev/null";
    stream_print(s, "GROUP:X\n");
    EXPECT_EQ(stream_close(s), 0);
}

// The layout through a named pipe, written by this test as another program
// would: it cannot be repositioned, so the stream keeps what it reads, and
// reading it again after a rewind gives the same bytes.
TEST_F(win32_files, a_layout_through_a_named_pipe_reads_twice_as_a_file_does)
{
    const char pipe_name[] = "\\\\.\\pipe\\tovrek-test-layout";
    HANDLE server = CreateNamedPipeA(pipe_name, PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536,
                                     0, nullptr);
    ASSERT_NE(server, INVALID_HANDLE_VALUE);
    stream *s = stream_open(pipe_name, "r");
    ASSERT_NE(s, nullptr);
    ConnectNamedPipe(server, nullptr); // connected already by the open
    const std::string layout = "[DrawItems]\r\nFLSH:X=1,Y=2,a\r\n";
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(server, layout.data(), static_cast<DWORD>(layout.size()), &put, nullptr));
    CloseHandle(server);
    char line[64];
    std::string first, second;
    while (stream_gets(line, sizeof line, s) != nullptr)
        first += line;
    EXPECT_EQ(first, "[DrawItems]\nFLSH:X=1,Y=2,a\n");
    EXPECT_FALSE(stream_error(s));
    ASSERT_EQ(stream_rewind(s), 0);
    while (stream_gets(line, sizeof line, s) != nullptr)
        second += line;
    EXPECT_EQ(second, first);
    stream_close(s);
}

TEST_F(win32_files, a_missing_standard_handle_is_held_by_nul)
{
    HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
    ASSERT_TRUE(SetStdHandle(STD_ERROR_HANDLE, nullptr));
    EXPECT_EQ(process_setup(), 0);
    HANDLE now = GetStdHandle(STD_ERROR_HANDLE);
    bool held = now != nullptr && now != INVALID_HANDLE_VALUE && GetFileType(now) == FILE_TYPE_CHAR;
    SetStdHandle(STD_ERROR_HANDLE, saved);
    if (now != nullptr && now != INVALID_HANDLE_VALUE)
        CloseHandle(now);
    EXPECT_TRUE(held);
}

} // namespace
