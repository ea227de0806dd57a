// The byte sum taken by whole words gives what the reference way gives a
// byte at a time, however a text is split into the pieces the reads bring:
// random texts cut at random, pieces of every length around a word and a
// group of words, and bytes that carry every sum past 2^64.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "byte_sum.h"

namespace {

const unsigned char *bytes_of(const std::string &text) {
    return reinterpret_cast<const unsigned char *>(text.data());
}

byte_sum reference_sum(const std::string &text) {
    byte_sum sum{};
    add_bytes_one_at_a_time(&sum, bytes_of(text), text.size());
    return sum;
}

// The text in pieces of the given lengths, the last piece what is left.
byte_sum sum_in_pieces(const std::string &text, const std::vector<size_t> &lengths) {
    byte_sum sum{};
    size_t at = 0;
    for (size_t length : lengths) {
        size_t n = length < text.size() - at ? length : text.size() - at;
        add_bytes(&sum, bytes_of(text) + at, n);
        at += n;
    }
    add_bytes(&sum, bytes_of(text) + at, text.size() - at);
    return sum;
}

std::string random_text(std::mt19937 &random, size_t length) {
    std::string text(length, '\0');
    bool high = random() % 2 == 0;
    for (char &c : text)
        c = static_cast<char>(high ? 0xff - random() % 4 : random() % 256);
    return text;
}

void expect_same(const byte_sum &got, const byte_sum &want, const std::string &shows) {
    EXPECT_EQ(got.count, want.count) << shows;
    EXPECT_EQ(got.words, want.words) << shows;
    EXPECT_EQ(got.sums, want.sums) << shows;
    EXPECT_EQ(got.partial, want.partial) << shows;
    EXPECT_TRUE(same_bytes_summed(got, want)) << shows;
}

TEST(byte_sum, random_splits_give_the_reference_sum) {
    std::mt19937 random(29);
    for (int round = 0; round < 3000; round++) {
        std::string text = random_text(random, random() % 5000);
        std::vector<size_t> lengths;
        for (size_t total = 0; total < text.size();) {
            // Mostly the pieces of a line reader and a block reader, now and
            // then none at all.
            unsigned pick = random() % 8;
            size_t length = pick == 0 ? 0 : pick < 5 ? random() % 40 : random() % 1100;
            lengths.push_back(length);
            total += length;
        }
        expect_same(sum_in_pieces(text, lengths), reference_sum(text), "round " + std::to_string(round));
        if (testing::Test::HasFailure())
            return;
    }
}

// Every head that finishes a word, every count of whole words up to three
// groups and every tail, after every start within a word.
TEST(byte_sum, every_head_words_and_tail_give_the_reference_sum) {
    std::mt19937 random(7);
    for (size_t start = 0; start < 8; start++) {
        for (size_t length = 0; length <= 8 + 8 * 13 + 8; length++) {
            std::string text = random_text(random, start + length);
            expect_same(sum_in_pieces(text, {start, length}), reference_sum(text),
                        "start " + std::to_string(start) + ", length " + std::to_string(length));
        }
    }
}

// The sum by its definition, on three words and three bytes: the words with
// the first byte the lowest, the sum of the running sums of the words, the
// last bytes waiting in the partial word; and a text with two of its words
// swapped sums apart.
TEST(byte_sum, follows_its_definition) {
    std::string text = "ABCDEFGH" + std::string("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8") + "abcdefgh" + "xyz";
    const uint64_t w0 = 0x4847464544434241ull, w1 = 0xf8f9fafbfcfdfeffull, w2 = 0x6867666564636261ull;
    byte_sum sum{};
    add_bytes(&sum, bytes_of(text), text.size());
    EXPECT_EQ(sum.count, 27);
    EXPECT_EQ(sum.words, w0 + w1 + w2);
    EXPECT_EQ(sum.sums, w0 + (w0 + w1) + (w0 + w1 + w2));
    EXPECT_EQ(sum.partial, 0x7a7978ull);
    std::string swapped = text.substr(8, 8) + text.substr(0, 8) + text.substr(16);
    byte_sum other{};
    add_bytes(&other, bytes_of(swapped), swapped.size());
    EXPECT_EQ(other.words, sum.words);
    EXPECT_FALSE(same_bytes_summed(other, sum));
}

} // namespace
