// The first pass takes usual records on a fast path that reads each
// coordinate against its axis's minimum where it is matched (a field whose
// leading digits already lie above it is not read in full) and stops after
// the last coordinate. Here it runs against the reference way,
// lower_minimums_by_line, on short sections of usual records and of records
// with a byte changed, put in or taken out anywhere: whitespace, field names,
// empty fields, long digit runs, a NUL, CR, LF, control and high bytes, and
// every line end or none; and find_origin, which takes both, against the
// reference way alone on sections full of fields near the minimum.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layout_fixture.h"

namespace {

std::string long_digits(std::mt19937 &random) {
    std::string d(1 + random() % 24, '0');
    for (char &c : d)
        c = static_cast<char>('0' + random() % 10);
    if (random() % 2)
        d.insert(random() % d.size(), random() % 3 ? "." : "/");
    return d;
}

std::string changed(std::mt19937 &random, std::string line) {
    static const char bytes[] = " \t\v\f\r\n,=./-0123456789XYSEFLINAGRDw\x01\x7f\x80\xff";
    for (int n = static_cast<int>(random() % 3); n > 0; n--) {
        size_t at = random() % (line.size() + 1);
        switch (random() % 4) {
        case 0:
            if (at < line.size())
                line.erase(at, 1);
            break;
        case 1:
            if (at < line.size())
                line[at] = bytes[random() % (sizeof bytes - 1)];
            break;
        case 2:
            line.insert(at, 1, bytes[random() % (sizeof bytes - 1)]);
            break;
        default:
            line.insert(at, std::string(1, '\0') + "9");
            break;
        }
    }
    return line;
}

std::string random_line(std::mt19937 &random) {
    std::string line = usual_record(random);
    if (random() % 4 == 0) {
        // A field of many characters, which a block does not hold.
        size_t at = line.find('=') + 1;
        line.insert(at, long_digits(random));
    }
    if (random() % 8 == 0)
        line = line.substr(0, line.rfind(',') + random() % 2);
    if (random() % 3 != 0)
        line = changed(random, line);
    return line;
}

void random_state(std::mt19937 &random, first_pass_state *s) {
    for (auto &kind : s->coordinates)
        for (double &c : kind)
            c = static_cast<double>(random() % 20000) / 2;
    s->min_x = random() % 4 == 0 ? 10000.0 : static_cast<double>(random() % 100000) / 8;
    s->min_y = random() % 4 == 0 ? 0.0 : static_cast<double>(random() % 100000) / 8;
}

// A few lines (a changed byte may split one, or end the text early), with
// one of the line ends a layout holds, or none, at the very end.
std::string random_section(std::mt19937 &random) {
    static const char *const ends[] = {"\r\n", "\n", "\r\n\x1a", ""};
    std::string section;
    for (int n = 1 + static_cast<int>(random() % 3); n > 0; n--)
        section += random_line(random) + (n > 1 ? "\r\n" : ends[random() % 4]);
    return section;
}

// The two states alike for every comparison to come: the same minimums, and
// each kept coordinate the same, or, where the fast path kept a bound in
// place of a value, both above the minimum of its axis (which only falls),
// the bound not above the value.
::testing::AssertionResult alike(const first_pass_state &fast, const first_pass_state &reference) {
    if (fast.min_x != reference.min_x || fast.min_y != reference.min_y)
        return ::testing::AssertionFailure() << "minimums " << fast.min_x << ", " << fast.min_y << " against "
                                             << reference.min_x << ", " << reference.min_y;
    for (int k = 0; k < record_kind_count; k++) {
        for (int i = 0; i < record_shapes[k].coordinates; i++) {
            double a = fast.coordinates[k][i], b = reference.coordinates[k][i];
            double minimum = record_shapes[k].axes[i] == axis_x ? reference.min_x : reference.min_y;
            if (a != b && !(a > minimum && b > minimum && a <= b))
                return ::testing::AssertionFailure() << "kind " << k << " field " << i << ": " << a << " against " << b;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(first_pass, the_fast_path_equals_the_reference_way_on_every_line) {
    std::mt19937 random(15);
    int fast_lines = 0, reference_lines = 0;
    for (int round = 0; round < 60000; round++) {
        std::string section = random_section(random);
        first_pass_state before;
        random_state(random, &before);
        pass_line line;
        padded_text text;

        // Every line the reference way.
        first_pass_state reference = before;
        std::vector<int> reference_results;
        size_t lines = 0;
        stream *s = open_layout_bytes(section);
        while (take_section_line(s, &line, &text) == 0) {
            lines++;
            int got = lower_minimums_by_line(text, &reference);
            if (got != 1)
                reference_results.push_back(got);
        }
        stream_close(s);

        // The fast path where it takes a line, the reference way for the
        // others, which must include every line that is no item record.
        first_pass_state mixed = before;
        std::vector<int> mixed_results;
        size_t left = 0;
        s = open_layout_bytes(section);
        while (lower_minimums_by_usual_records(s, &line, &mixed, &text) == 0) {
            left++;
            int got = lower_minimums_by_line(text, &mixed);
            if (got != 1)
                mixed_results.push_back(got);
        }
        EXPECT_TRUE(stream_eof(s));
        stream_close(s);
        ASSERT_EQ(mixed_results, reference_results) << section;
        ASSERT_TRUE(alike(mixed, reference)) << section;
        reference_lines += static_cast<int>(left);
        fast_lines += static_cast<int>(lines - left);
    }
    // Both ways are taken often, so that each is held to the other.
    EXPECT_GT(fast_lines, 20000);
    EXPECT_GT(reference_lines, 20000);
}

// The origin the reference way gives: every line of the section matched by
// match_line, every field read in full.
origin reference_origin(const std::string &section) {
    stream *s = open_layout_bytes("[DrawItems]\r\n" + section);
    EXPECT_EQ(seek_draw_items(s), 0);
    first_pass_state state;
    start_first_pass(&state);
    pass_line line;
    padded_text text;
    while (take_section_line(s, &line, &text) == 0)
        EXPECT_GE(lower_minimums_by_line(text, &state), 0) << std::string(text.text, text.length);
    stream_close(s);
    return origin{static_cast<float>(state.min_x), static_cast<float>(state.min_y)};
}

std::string random_field(std::mt19937 &random, int near) {
    std::string digits = "0123456789";
    switch (random() % 8) {
    case 0: // just around the integer the minimum has reached
        return std::to_string(near + static_cast<int>(random() % 3) - 1) + "." +
               std::to_string(random() % 1000);
    case 1: // a long run, read in full
        return std::to_string(near) + "." + std::string(20 + random() % 30, '9');
    case 2:
        return std::string(random() % 4, '0') + std::to_string(near) + "/" + std::to_string(random() % 9);
    case 3:
        return "." + std::to_string(random() % 100000);
    case 4:
        return std::to_string(random() % 20000) + ".5.5";
    case 5:
        return std::string(1 + random() % 18, digits[random() % 10]);
    default:
        return std::to_string(random() % 10000) + "." + std::to_string(random() % 1000000);
    }
}

std::string random_record(std::mt19937 &random, int near) {
    std::string r;
    if (random() % 2) {
        r = "LINE:XS=" + random_field(random, near) + ",YS=" + random_field(random, near) +
            ",XE=" + random_field(random, near) + ",YE=" + random_field(random, near) + ",w";
    } else {
        r = std::string(random() % 2 ? "FLSH:" : "LAND:") + "X=" + random_field(random, near) +
            ",Y=" + random_field(random, near) + ",a";
    }
    // Cut some records short, so that later fields keep what earlier ones held.
    if (random() % 4 == 0)
        r.resize(5 + random() % (r.size() - 5));
    return r + "\r\n";
}

TEST(first_pass, find_origin_equals_the_reference_way_near_the_minimum) {
    std::mt19937 random(2024);
    for (int round = 0; round < 2000; round++) {
        int near = static_cast<int>(random() % 10000);
        std::string section;
        for (int n = static_cast<int>(random() % 60); n > 0; n--) {
            section += random_record(random, near);
            if (random() % 5 == 0 && near > 0)
                near = static_cast<int>(random() % near);
        }
        origin want = reference_origin(section);
        stream *s = open_layout_bytes("[DrawItems]\r\n" + section);
        ASSERT_EQ(seek_draw_items(s), 0);
        origin got{-1.0f, -1.0f};
        ASSERT_EQ(find_origin(s, &got), 0) << section;
        stream_close(s);
        ASSERT_EQ(got.x, want.x) << section;
        ASSERT_EQ(got.y, want.y) << section;
    }
}

} // namespace
