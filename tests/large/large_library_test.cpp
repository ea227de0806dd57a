// Appending to a library far beyond what 32-bit positions can address: a
// 3 GiB sparse file whose last 128 bytes hold DOS 0x1A padding. The part must
// land exactly at the cut, and nothing before the cut may change.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

extern char **environ;

namespace {

const int64_t mebibyte = 1 << 20;
const int64_t library_size = 3 * 1024 * mebibyte; // past both 2^31 and 2^32 - 1 GiB
const int padding = 100;                            // 0x1A bytes at the very end
const int64_t cut = library_size - padding;

// Bytes that are not zero, not 0x1A, and differ from one offset to the next.
std::string pattern(int64_t offset, int64_t count) {
    std::string bytes(static_cast<size_t>(count), '\0');
    for (int64_t i = 0; i < count; i++)
        bytes[static_cast<size_t>(i)] = static_cast<char>('A' + (offset + i) % 23);
    return bytes;
}

bool write_at(int fd, int64_t offset, const std::string &bytes) {
    return pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
}

std::string read_at(const std::string &path, int64_t offset, int64_t count) {
    std::string bytes(static_cast<size_t>(count), '\0');
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t got = fd < 0 ? -1 : pread(fd, &bytes[0], bytes.size(), offset);
    if (fd >= 0) close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
    return bytes;
}

uint64_t checksum(const std::string &bytes) { // FNV-1a
    uint64_t h = 14695981039346656037ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    return h;
}

int run_tovrek(const std::string &dir, std::vector<std::string> words, std::string *errors) {
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    std::string err_path = dir + "/stderr.bin";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    int spawned = posix_spawn(&pid, TOVREK_BINARY, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    *errors = read_at(err_path, 0, 4096);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(large_library, append_lands_right_after_the_cut_of_a_3_gib_library) {
    temp_dir dir;
    std::string library = dir.file("big.lib");
    int fd = open(library.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    if (ftruncate(fd, library_size) != 0) {
        close(fd);
        GTEST_SKIP() << "this file system takes no 3 GiB sparse file";
    }
    // Data in the first MiB and in the MiB before the cut; the part of an
    // earlier run ends right at the cut; the padding fills the rest.
    std::string old_end = "GROUP:OLD\r\nENDGR:\r\n";
    ASSERT_TRUE(write_at(fd, 0, pattern(0, mebibyte)));
    ASSERT_TRUE(write_at(fd, cut - mebibyte, pattern(cut - mebibyte, mebibyte - static_cast<int64_t>(old_end.size()))));
    ASSERT_TRUE(write_at(fd, cut - static_cast<int64_t>(old_end.size()), old_end));
    ASSERT_TRUE(write_at(fd, cut, std::string(padding, '\x1a')));
    close(fd);
    uint64_t first_before = checksum(read_at(library, 0, mebibyte));
    uint64_t last_before = checksum(read_at(library, cut - mebibyte, mebibyte));

    std::string layout = dir.file("board.pcb");
    int lfd = open(layout.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(lfd, 0);
    std::string text = "[DrawItems]\r\nFLSH:X=10.5,Y=20,a\r\nLINE:XS=10.5,YS=15,XE=12.5,YE=20,c\r\n";
    ASSERT_EQ(write(lfd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(lfd);

    std::string errors;
    int status = run_tovrek(dir.path, {"tovrek", layout, library, "R9", "/A"}, &errors);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(errors, "");

    std::string part = "GROUP:R9\r\nFLSH:X=0.000,Y=5.000,a\r\nLINE:XS=0.000,YS=0.000,XE=2.000,YE=5.000,c\r\nENDGR:\r\n";
    struct stat st;
    ASSERT_EQ(stat(library.c_str(), &st), 0);
    EXPECT_EQ(static_cast<int64_t>(st.st_size), cut + static_cast<int64_t>(part.size()));
    EXPECT_EQ(read_at(library, cut, 4096), part);
    EXPECT_EQ(checksum(read_at(library, 0, mebibyte)), first_before);
    EXPECT_EQ(checksum(read_at(library, cut - mebibyte, mebibyte)), last_before);
}

} // namespace
