// The POSIX file layer keeps a block of its own for the transfers of a regular
// file. Every result, every position and every byte that reaches the file
// must be those of direct transfers: here the layer and the bare system calls
// take the same random operations side by side, on two files, and must agree
// at every step.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "file.h"
#include "temp_dir.h"

namespace {

std::string random_bytes(std::mt19937 &random, size_t count)
{
    std::string s(count, '\0');
    for (char &c : s)
        c = static_cast<char>('a' + random() % 26);
    return s;
}

// Sizes the streams use (1024, the 128-byte tail, a byte) and odd ones,
// up to past the block of a file opened for reading (16 KiB).
const std::vector<size_t> reading_block_sizes = {1, 7, 128, 1000, 1024, 1024, 1024, 4096, 20000, 40000};
// The same up to past the block of a file opened for writing (64 KiB).
const std::vector<size_t> writing_block_sizes = {1, 7, 128, 1000, 1024, 1024, 1024, 4096, 40000, 70000, 140000};

// Random reads, writes, seeks and cuts through the layer and through the bare
// system calls side by side; every result, position and byte the same. A
// handle held alone by its lock knows where the file ends; the moves to the
// end, as an append stream makes them before each write, come often then.
void expect_random_transfers_match(unsigned seed, file_open_how how, const std::vector<size_t> &sizes,
                                   bool held_alone = false)
{
    temp_dir dir;
    std::mt19937 random(seed);
    auto transfer_size = [&](std::mt19937 &r) { return sizes[r() % sizes.size()]; };
    for (int round = 0; round < 25; round++) {
        std::string cached_path = dir.file("cached"), direct_path = dir.file("direct");
        std::string start = random_bytes(random, random() % 70000);
        write_whole(cached_path, start);
        write_whole(direct_path, start);
        int cached = posix_file_ops.open(cached_path.c_str(), how);
        int direct = ::open(direct_path.c_str(), O_RDWR);
        ASSERT_GE(cached, 0);
        ASSERT_GE(direct, 0);
        if (held_alone) {
            ASSERT_EQ(posix_file_ops.lock(cached), 0);
        }
        std::vector<char> got(150000), want(150000);
        for (int step = 0; step < 300; step++) {
            std::string what;
            int64_t a = 0, b = 0;
            switch (random() % (held_alone ? 10 : 8)) {
            case 0:
            case 1:
            case 2: {
                size_t n = transfer_size(random);
                a = posix_file_ops.read(cached, got.data(), n);
                b = ::read(direct, want.data(), n);
                what = "read " + std::to_string(n);
                if (a == b && a > 0) {
                    ASSERT_EQ(std::string(got.data(), a), std::string(want.data(), b)) << what;
                }
                break;
            }
            case 3:
            case 4: {
                std::string bytes = random_bytes(random, transfer_size(random));
                a = posix_file_ops.write(cached, bytes.data(), bytes.size());
                b = ::write(direct, bytes.data(), bytes.size());
                what = "write " + std::to_string(bytes.size());
                break;
            }
            case 5: {
                int whence = static_cast<int>(random() % 3);
                int64_t offset = static_cast<int64_t>(random() % 60000) - (whence == 0 ? 0 : 30000);
                static const int whences[] = {SEEK_SET, SEEK_CUR, SEEK_END};
                a = posix_file_ops.seek(cached, offset, whence);
                b = ::lseek(direct, offset, whences[whence]);
                what = "seek " + std::to_string(offset) + " from " + std::to_string(whence);
                break;
            }
            case 6: {
                a = posix_file_ops.seek(cached, 0, 1);
                b = ::lseek(direct, 0, SEEK_CUR);
                what = "where";
                break;
            }
            case 7: {
                int64_t length = static_cast<int64_t>(random() % 80000);
                a = posix_file_ops.truncate(cached, length);
                b = ::ftruncate(direct, length);
                what = "cut at " + std::to_string(length);
                break;
            }
            default: {
                a = posix_file_ops.seek(cached, 0, 2);
                b = ::lseek(direct, 0, SEEK_END);
                what = "to the end";
                break;
            }
            }
            ASSERT_EQ(a, b) << "round " << round << " step " << step << ": " << what;
            ASSERT_EQ(posix_file_ops.seek(cached, 0, 1), ::lseek(direct, 0, SEEK_CUR))
                << "round " << round << " step " << step << " after " << what;
        }
        EXPECT_EQ(posix_file_ops.close(cached), 0);
        ::close(direct);
        ASSERT_EQ(read_whole(cached_path), read_whole(direct_path)) << "round " << round;
    }
}

TEST(posix_cache, random_transfers_match_direct_system_calls)
{
    expect_random_transfers_match(77, file_open_read_write, reading_block_sizes);
}

// A file opened for writing has the larger block: transfers around and past
// it, and the same through a file opened to be created or kept.
TEST(posix_cache, random_transfers_match_direct_system_calls_through_the_larger_block)
{
    expect_random_transfers_match(78, file_open_read_write, writing_block_sizes);
    expect_random_transfers_match(79, file_open_create_keep, writing_block_sizes);
}

TEST(posix_cache, random_transfers_match_direct_system_calls_on_a_file_held_alone)
{
    expect_random_transfers_match(80, file_open_create_keep, writing_block_sizes, true);
    expect_random_transfers_match(81, file_open_read_write, reading_block_sizes, true);
}

// Another handle on the same file sees what a closed handle wrote, and a
// write stands where the reader stood, not where the layer had read ahead to.
TEST(posix_cache, a_write_after_reading_lands_where_the_reader_stands)
{
    temp_dir dir;
    std::string path = dir.file("mixed");
    write_whole(path, std::string(50000, 'r'));
    int h = posix_file_ops.open(path.c_str(), file_open_read_write);
    ASSERT_GE(h, 0);
    char block[1024];
    ASSERT_EQ(posix_file_ops.read(h, block, sizeof block), 1024);
    ASSERT_EQ(posix_file_ops.write(h, "WW", 2), 2);
    EXPECT_EQ(posix_file_ops.seek(h, 0, 1), 1026);
    EXPECT_EQ(posix_file_ops.close(h), 0);
    std::string bytes = read_whole(path);
    ASSERT_EQ(bytes.size(), 50000u);
    EXPECT_EQ(bytes.substr(1020, 10), "rrrrWWrrrr");
}

// A character device is written at once, byte by byte as it was handed over.
TEST(posix_cache, a_character_device_is_not_held_back)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    int h = posix_file_ops.open("/dev/full", file_open_read_write);
    ASSERT_GE(h, 0);
    EXPECT_EQ(posix_file_ops.write(h, "x", 1), -1) << "the failure shows at the write itself";
    posix_file_ops.close(h);
}

} // namespace
