// The block cache keeps a block of its own for the transfers of a regular
// file. Every result, every position and every byte that reaches the file
// must be those of direct transfers: here the cache over the system's own
// layer and that layer alone take the same random operations side by side,
// on two files, and must agree at every step; over the in-memory layer, a
// write the file refuses is told by the flush and the close.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "block_cache.h"
#include "file.h"
#include "memory_files.h"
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
// up to past the block of a file opened for reading (64 KiB).
const std::vector<size_t> reading_block_sizes = {1, 7, 128, 1000, 1024, 1024, 1024, 4096, 20000, 40000, 70000, 140000};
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
    const file_ops &system = system_file_ops;
    const file_ops *cache = block_cache_over(&system);
    std::mt19937 random(seed);
    auto transfer_size = [&](std::mt19937 &r) { return sizes[r() % sizes.size()]; };
    for (int round = 0; round < 25; round++) {
        std::string cached_path = dir.file("cached"), direct_path = dir.file("direct");
        std::string start = random_bytes(random, random() % 70000);
        write_whole(cached_path, start);
        write_whole(direct_path, start);
        int cached = cache->open(cached_path.c_str(), how);
        int direct = system.open(direct_path.c_str(), file_open_read_write);
        ASSERT_GE(cached, 0);
        ASSERT_GE(direct, 0);
        if (held_alone) {
            ASSERT_EQ(cache->try_lock(cached, true), 0);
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
                a = cache->read(cached, got.data(), n);
                b = system.read(direct, want.data(), n);
                what = "read " + std::to_string(n);
                if (a == b && a > 0) {
                    ASSERT_EQ(std::string(got.data(), a), std::string(want.data(), b)) << what;
                }
                break;
            }
            case 3:
            case 4: {
                std::string bytes = random_bytes(random, transfer_size(random));
                a = cache->write(cached, bytes.data(), bytes.size());
                b = system.write(direct, bytes.data(), bytes.size());
                what = "write " + std::to_string(bytes.size());
                break;
            }
            case 5: {
                int whence = static_cast<int>(random() % 3);
                int64_t offset = static_cast<int64_t>(random() % 60000) - (whence == 0 ? 0 : 30000);
                a = cache->seek(cached, offset, whence);
                b = system.seek(direct, offset, whence);
                what = "seek " + std::to_string(offset) + " from " + std::to_string(whence);
                break;
            }
            case 6: {
                a = cache->seek(cached, 0, 1);
                b = system.seek(direct, 0, 1);
                what = "where";
                break;
            }
            case 7: {
                int64_t length = static_cast<int64_t>(random() % 80000);
                a = cache->truncate(cached, length);
                b = system.truncate(direct, length);
                what = "cut at " + std::to_string(length);
                break;
            }
            default: {
                a = cache->seek(cached, 0, 2);
                b = system.seek(direct, 0, 2);
                what = "to the end";
                break;
            }
            }
            ASSERT_EQ(a, b) << "round " << round << " step " << step << ": " << what;
            ASSERT_EQ(cache->seek(cached, 0, 1), system.seek(direct, 0, 1))
                << "round " << round << " step " << step << " after " << what;
        }
        EXPECT_EQ(cache->close(cached), 0);
        system.close(direct);
        ASSERT_EQ(read_whole(cached_path), read_whole(direct_path)) << "round " << round;
    }
}

TEST(block_cache, random_transfers_match_direct_system_calls)
{
    expect_random_transfers_match(77, file_open_read_write, reading_block_sizes);
}

// A file opened for writing has the larger block: transfers around and past
// it, and the same through a file opened to be created or kept.
TEST(block_cache, random_transfers_match_direct_system_calls_through_the_larger_block)
{
    expect_random_transfers_match(78, file_open_read_write, writing_block_sizes);
    expect_random_transfers_match(79, file_open_create_keep, writing_block_sizes);
}

TEST(block_cache, random_transfers_match_direct_system_calls_on_a_file_held_alone)
{
    expect_random_transfers_match(80, file_open_create_keep, writing_block_sizes, true);
    expect_random_transfers_match(81, file_open_read_write, reading_block_sizes, true);
}

// Another handle on the same file sees what a closed handle wrote, and a
// write stands where the reader stood, not where the layer had read ahead to.
TEST(block_cache, a_write_after_reading_lands_where_the_reader_stands)
{
    temp_dir dir;
    const file_ops *cache = block_cache_over(&system_file_ops);
    std::string path = dir.file("mixed");
    write_whole(path, std::string(50000, 'r'));
    int h = cache->open(path.c_str(), file_open_read_write);
    ASSERT_GE(h, 0);
    char block[1024];
    ASSERT_EQ(cache->read(h, block, sizeof block), 1024);
    ASSERT_EQ(cache->write(h, "WW", 2), 2);
    EXPECT_EQ(cache->seek(h, 0, 1), 1026);
    EXPECT_EQ(cache->close(h), 0);
    std::string bytes = read_whole(path);
    ASSERT_EQ(bytes.size(), 50000u);
    EXPECT_EQ(bytes.substr(1020, 10), "rrrrWWrrrr");
}

// Only a handle that holds its file alone may answer a move to the end from
// the length it knows: without the lock, another handle (another run, the
// same run's second open) may lengthen the file meanwhile.
TEST(block_cache, a_handle_not_held_alone_asks_for_the_end_each_time)
{
    for (bool held_alone : {false, true}) {
        SCOPED_TRACE(held_alone ? "held alone" : "not held");
        memory_files_reset();
        const file_ops *cache = block_cache_over(&memory_file_ops);
        memory_file_put("shared", std::string(3000, 's'));
        int a = cache->open("shared", file_open_create_keep);
        int b = cache->open("shared", file_open_create_keep);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        if (held_alone) {
            ASSERT_EQ(cache->try_lock(a, true), 0);
        }
        EXPECT_EQ(cache->seek(a, 0, 2), 3000);
        if (!held_alone) {
            // Another handle lengthens the file, as one that does not hold
            // the lock may.
            ASSERT_EQ(cache->seek(b, 0, 2), 3000);
            ASSERT_EQ(cache->write(b, "more", 4), 4);
            ASSERT_EQ(cache->flush(b), 0);
        }
        EXPECT_EQ(cache->seek(a, 0, 2), held_alone ? 3000 : 3004);
        ASSERT_EQ(cache->write(a, "A", 1), 1);
        EXPECT_EQ(cache->close(a), 0);
        EXPECT_EQ(cache->close(b), 0);
        EXPECT_EQ(memory_file_get("shared"), std::string(3000, 's') + (held_alone ? "A" : "moreA"));
    }
}

// A character device is written at once, byte by byte as it was handed over.
TEST(block_cache, a_character_device_is_not_held_back)
{
    const file_ops *cache = block_cache_over(&system_file_ops);
    int h = cache->open("/dev/full", file_open_read_write);
    if (h < 0)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(cache->write(h, "x", 1), -1) << "the failure shows at the write itself";
    cache->close(h);
}

// A write the file refuses while its bytes wait in the block comes to light
// at the next flush, at every flush after it and at the close; the bytes
// that did reach the file are those direct writes would have left, and a cut
// after the failure still takes place.
TEST(block_cache, a_refused_write_is_told_by_every_flush_and_the_close)
{
    memory_files_reset();
    const file_ops *cache = block_cache_over(&memory_file_ops);
    memory_file_short_write_after("held", 2500);
    int h = cache->open("held", file_open_create_empty);
    ASSERT_GE(h, 0);
    std::string block(1024, 'b');
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(cache->write(h, block.data(), block.size()), 1024) << "taken into the block";
    EXPECT_EQ(memory_file_get("held"), "") << "nothing passed on yet";
    EXPECT_EQ(cache->flush(h), -1);
    EXPECT_EQ(memory_file_get("held"), std::string(2500, 'b'));
    EXPECT_EQ(cache->flush(h), -1) << "the failure is held";
    EXPECT_EQ(cache->truncate(h, 100), 0);
    EXPECT_EQ(memory_file_get("held"), std::string(100, 'b'));
    EXPECT_EQ(cache->close(h), -1);
}

// Over a layer whose reads fail from some byte on, the cache hands over the
// file's bytes in order and none from that byte on (nothing a failed read
// left in the block); a read comes up short only at the end of the file or
// right before a read that fails.
TEST(block_cache, reads_the_bytes_before_a_failure_and_no_more)
{
    std::mt19937 random(20261221);
    for (int round = 0; round < 200; round++) {
        memory_files_reset();
        const file_ops *cache = block_cache_over(&memory_file_ops);
        std::string bytes(random() % 70000, 'r');
        for (char &c : bytes)
            c = static_cast<char>('a' + random() % 26);
        size_t fails_from = random() % 2 ? random() % (bytes.size() + 1) : bytes.size() + 1;
        memory_file_put("f", bytes);
        memory_file_fail_read_after("f", static_cast<int64_t>(fails_from));
        int h = cache->open("f", file_open_read);
        ASSERT_GE(h, 0);
        size_t at = 0;
        bool short_read = false;
        for (int step = 0; step < 400; step++) {
            size_t n = 1 + random() % 5000;
            std::string got(n, '\0');
            int64_t a = cache->read(h, &got[0], n);
            if (a < 0)
                break;
            ASSERT_FALSE(short_read && at < bytes.size()) << "a short read not followed by a failure, round " << round;
            ASSERT_EQ(got.substr(0, static_cast<size_t>(a)), bytes.substr(at, static_cast<size_t>(a)));
            at += static_cast<size_t>(a);
            ASSERT_LE(at, std::min(fails_from, bytes.size()));
            short_read = static_cast<size_t>(a) < n;
            if (a == 0)
                break;
        }
    }
}

} // namespace
