// Every way of scanning gives the byte way's answer: for each class of bytes,
// at every start and end of random padded texts full of the bytes the
// classes tell apart, bounded and unbounded. The byte way itself is held to
// each class's own test of a byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "padded_text.h"
#include "scan.h"

namespace {

// Bytes around every edge a class has: the whitespace and control bytes, the
// end mark, the coordinate characters and their neighbours, '=' and its,
// high bytes.
const unsigned char edge_bytes[] = {0x00, 0x01, '\t', '\n', 0x0b, 0x0c, '\r', 0x0e, 0x19, 0x1a, 0x1b,
                                    ' ',  '!',  '-',  '.',  '/',  '0',  '5',  '9',  ':',  '<', '=', '>', 'A', 'x',
                                    0x7f, 0x80, 0x81, 0xa0, 0xfe, 0xff};

std::string random_bytes(std::mt19937 &random, size_t length, unsigned common) {
    std::string s(length, '\0');
    for (char &c : s)
        c = static_cast<char>(random() % 4 != 0 ? common : edge_bytes[random() % sizeof edge_bytes]);
    return s;
}

// The reference: the first byte from i on that the class's own test stops at.
template <class byte_class>
size_t first_stop(const unsigned char *p, size_t i, size_t end) {
    while (i < end && !byte_class::stops(p[i]))
        i++;
    return i;
}

template <class byte_class, scan_way way>
void expect_way_agrees(const char *shows, unsigned common) {
    std::mt19937 random(20261221);
    for (int round = 0; round < 300; round++) {
        size_t length = random() % 80;
        std::string text = random_bytes(random, length, common);
        // Padded with bytes that stop no scan but may be read, then three that
        // stop every scan between them, so that an unbounded scan ends inside
        // the buffer.
        std::vector<unsigned char> buffer(length + 2 * text_padding + 16, 'x');
        std::copy(text.begin(), text.end(), buffer.begin());
        buffer[length] = '\0';
        buffer[length + 1] = '='; // for the classes NUL does not stop
        buffer[length + 2] = '.';
        const unsigned char *p = buffer.data();
        for (size_t i = 0; i <= length; i++) {
            for (size_t end = i; end <= length; end++)
                ASSERT_EQ((scan_to_stop_within<byte_class, way>(p, i, end)), first_stop<byte_class>(p, i, end))
                    << shows << " within [" << i << ", " << end << ") of " << length;
            const unsigned char *stop = scan_to_stop<byte_class, way>(p + i);
            ASSERT_EQ(stop - p, static_cast<long>(first_stop<byte_class>(p, i, length + 3)))
                << shows << " from " << i << " of " << length;
        }
    }
}

template <class byte_class>
void expect_every_way_agrees(const char *shows, unsigned common) {
    expect_way_agrees<byte_class, scan_way::bytes>(shows, common);
    if constexpr (scan_way_available<scan_way::words>)
        expect_way_agrees<byte_class, scan_way::words>(shows, common);
    if constexpr (scan_way_available<scan_way::blocks>)
        expect_way_agrees<byte_class, scan_way::blocks>(shows, common);
}

// The reference: the first byte from i on that the first class stops at
// with one the second stops at after it.
template <class first_class, class second_class>
size_t first_pair(const unsigned char *p, size_t i, size_t end) {
    while (i < end && !(first_class::stops(p[i]) && second_class::stops(p[i + 1])))
        i++;
    return i;
}

template <scan_way way>
void expect_pair_way_agrees(std::mt19937 &random) {
    for (int round = 0; round < 2000; round++) {
        size_t length = random() % 80;
        std::string text = random_bytes(random, length, random() % 2 ? '=' : '.');
        std::vector<unsigned char> buffer(length + 2 * text_padding + 16, static_cast<unsigned char>(random()));
        std::copy(text.begin(), text.end(), buffer.begin());
        const unsigned char *p = buffer.data();
        for (size_t i = 0; i <= length; i++)
            ASSERT_EQ((scan_to_pair_within<equals_signs, small_coordinate_starts, way>(p, i, length)),
                      (first_pair<equals_signs, small_coordinate_starts>(p, i, length)))
                << "from " << i << " of " << length;
    }
}

TEST(scan, every_way_finds_the_first_pair_of_an_equals_sign_and_a_small_start) {
    std::mt19937 random(7);
    expect_pair_way_agrees<scan_way::bytes>(random);
    if constexpr (scan_way_available<scan_way::words>)
        expect_pair_way_agrees<scan_way::words>(random);
    if constexpr (scan_way_available<scan_way::blocks>)
        expect_pair_way_agrees<scan_way::blocks>(random);
}

TEST(scan, every_way_finds_the_first_stop_of_each_class) {
    expect_every_way_agrees<coordinate_characters>("coordinate characters", '7');
    expect_every_way_agrees<bytes_above_blank>("bytes above the blank", 'w');
    expect_every_way_agrees<word_ends>("word ends", 'w');
    expect_every_way_agrees<line_stops>("line stops", 'a');
    expect_every_way_agrees<equals_signs>("equals signs", 'a');
    expect_every_way_agrees<small_coordinate_starts>("small coordinate starts", 'a');
}

// Each row: a byte and whether each class stops at it.
struct byte_row {
    unsigned char byte;
    bool coordinate, above_blank, word_end, line_stop;
};

TEST(scan, each_class_stops_at_its_bytes) {
    const byte_row rows[] = {
        {'.', false, false, false, false}, {'/', false, false, false, false}, {'0', false, false, false, false},
        {'9', false, false, false, false}, {'-', true, false, false, false},  {':', true, false, false, false},
        {' ', true, true, true, false},    {'\t', true, true, true, false},   {'\n', true, true, true, true},
        {'\r', true, true, true, true},    {0x0b, true, true, true, false},   {0x0c, true, true, true, false},
        {0x00, true, true, true, true},    {0x1a, true, true, false, true},   {0x01, true, true, false, false},
        {0x80, true, false, false, false}, {0xff, true, false, false, false}, {'a', true, false, false, false},
        {'=', true, false, false, false},
    };
    for (const byte_row &r : rows) {
        EXPECT_EQ(coordinate_characters::stops(r.byte), r.coordinate) << int(r.byte);
        EXPECT_EQ(bytes_above_blank::stops(r.byte), r.above_blank) << int(r.byte);
        EXPECT_EQ(word_ends::stops(r.byte), r.word_end) << int(r.byte);
        EXPECT_EQ(line_stops::stops(r.byte), r.line_stop) << int(r.byte);
        EXPECT_EQ(equals_signs::stops(r.byte), r.byte == '=') << int(r.byte);
        EXPECT_EQ(small_coordinate_starts::stops(r.byte), r.byte == '.' || r.byte == '/' || r.byte == '0')
            << int(r.byte);
    }
}

} // namespace
