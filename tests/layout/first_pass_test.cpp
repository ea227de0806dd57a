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

// A state the pass may be in: minimums anywhere (below 1 often, where lines
// are passed over), kept coordinates at or above them, fields of each kind
// stored or not.
void random_state(std::mt19937 &random, first_pass_state *s) {
    start_first_pass(s);
    bool small = random() % 3 == 0;
    s->min_x = small ? static_cast<double>(random() % 1000) / 1000 : random() % 4 == 0 ? 10000.0
                                                                   : static_cast<double>(random() % 100000) / 8;
    s->min_y = small ? static_cast<double>(random() % 1000) / 1000 : random() % 4 == 0 ? 0.0
                                                                   : static_cast<double>(random() % 100000) / 8;
    for (int k = 0; k < record_kind_count; k++) {
        if (random() % 4 != 0)
            s->unstored[k] = random() % 2 ? 0 : static_cast<unsigned>(random()) & s->unstored[k];
        for (int i = 0; i < record_shapes[k].coordinates; i++) {
            double minimum = record_shapes[k].axes[i] == axis_x ? s->min_x : s->min_y;
            if (!(s->unstored[k] & (1u << i)))
                s->coordinates[k][i] = minimum + static_cast<double>(random() % 20000) / 2;
        }
    }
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

// The two states alike for every comparison to come: the same minimums, the
// same fields stored, and each kept coordinate the same, or, where the fast
// path kept a bound in place of a value or passed a line over, both at or
// above the minimum of its axis (which only falls), so that neither is ever
// below it.
::testing::AssertionResult alike(const first_pass_state &fast, const first_pass_state &reference) {
    if (fast.min_x != reference.min_x || fast.min_y != reference.min_y)
        return ::testing::AssertionFailure() << "minimums " << fast.min_x << ", " << fast.min_y << " against "
                                             << reference.min_x << ", " << reference.min_y;
    for (int k = 0; k < record_kind_count; k++) {
        if (fast.unstored[k] != reference.unstored[k])
            return ::testing::AssertionFailure() << "kind " << k << ": other fields stored";
        for (int i = 0; i < record_shapes[k].coordinates; i++) {
            double a = fast.coordinates[k][i], b = reference.coordinates[k][i];
            double minimum = record_shapes[k].axes[i] == axis_x ? reference.min_x : reference.min_y;
            if (a != b && !(a >= minimum && b >= minimum))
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

// find_origin against the reference way on the section.
::testing::AssertionResult find_origin_agrees(const std::string &section) {
    origin want = reference_origin(section);
    stream *s = open_layout_bytes("[DrawItems]\r\n" + section);
    origin got{-1.0f, -1.0f};
    int found = seek_draw_items(s) == 0 ? find_origin(s, &got) : -1;
    stream_close(s);
    if (found != 0)
        return ::testing::AssertionFailure() << "find_origin refused the section";
    if (got.x != want.x || got.y != want.y)
        return ::testing::AssertionFailure() << "origin " << got.x << ", " << got.y << " against " << want.x << ", "
                                             << want.y;
    return ::testing::AssertionSuccess();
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
        ASSERT_TRUE(find_origin_agrees(section)) << section;
    }
}

// A field for the lines passed over: mostly at 1 or more, with a leading
// zero now and then (which gives no value below 1), huge ones, and the rare
// values below 1 that still lower a minimum late in the section.
std::string field_at_or_above_1(std::mt19937 &random) {
    switch (random() % 10) {
    case 0:
        return "000" + std::to_string(1 + random() % 500);
    case 1:
        return std::string(1 + random() % 40, '9') + "." + std::to_string(random() % 100);
    case 2:
        return std::to_string(1 + random() % 9) + "/" + std::to_string(random() % 9);
    default:
        return std::to_string(1 + random() % 9000) + "." + std::to_string(random() % 10000);
    }
}

std::string field_below_1(std::mt19937 &random) {
    static const char *const small[] = {"0", ".", "/", "0.5", ".25", "/7", "0.000001", "00.3", "0/9"};
    return small[random() % 9];
}

// A record with the fields given, cut short now and then so that its later
// fields keep what the same fields held before (or 0 before any record of
// its kind stored them).
std::string record_of(std::mt19937 &random, int kind, const std::vector<std::string> &fields) {
    static const char *const names[][4] = {{"X", "Y"}, {"X", "Y"}, {"XS", "YS", "XE", "YE"}};
    std::string r = record_shapes[kind].tag;
    for (int i = 0; i < record_shapes[kind].coordinates; i++)
        r += std::string(i > 0 ? "," : "") + names[kind][i] + "=" + fields[static_cast<size_t>(i)];
    r += ",w";
    if (random() % 5 == 0)
        r.resize(5 + random() % (r.size() - 5));
    if (random() % 12 == 0 && r.find('=') != std::string::npos) // a blank after '=' stops matching there
        r.insert(r.find('=') + 1, " ");
    return r + "\r\n";
}

TEST(first_pass, find_origin_equals_the_reference_way_where_lines_are_passed_over) {
    std::mt19937 random(4711);
    for (int round = 0; round < 3000; round++) {
        std::string section;
        int records = 1 + static_cast<int>(random() % 150);
        // Each kind's first record comes at a moment of its own, some late.
        int first_of_kind[record_kind_count];
        for (int &f : first_of_kind)
            f = static_cast<int>(random() % (records + 1));
        for (int n = 0; n < records; n++) {
            int kind = static_cast<int>(random() % record_kind_count);
            if (n < first_of_kind[kind])
                kind = (kind + 1) % record_kind_count;
            std::vector<std::string> fields;
            for (int i = 0; i < record_shapes[kind].coordinates; i++)
                fields.push_back(random() % 30 == 0 ? field_below_1(random) : field_at_or_above_1(random));
            if (random() % 9 == 0)
                section += random() % 2 ? "GROUP:G\r\n" : "ENDGR:\r\n";
            section += record_of(random, kind, fields);
        }
        ASSERT_TRUE(find_origin_agrees(section)) << section;
    }
}

// find_origin by the reference way alone, every line taken by the line rule
// and matched by match_line: its result and origin.
int reference_find_origin(stream *s, origin *result) {
    if (seek_draw_items(s) != 0)
        return -1;
    first_pass_state state;
    start_first_pass(&state);
    pass_line line;
    padded_text text;
    while (take_section_line(s, &line, &text) == 0)
        if (lower_minimums_by_line(text, &state) < 0)
            return -1;
    if (!stream_eof(s))
        return -1;
    *result = origin{static_cast<float>(state.min_x), static_cast<float>(state.min_y)};
    return 0;
}

// Once both minimums are below 1 most lines are passed over in one scan of
// the bytes read ahead, which finds each line's end itself. Long sections,
// so that lines cross the blocks read, of records and group markers with
// bytes a text rule acts on put inside, every line end, long lines taken in
// pieces, words with more after them, and reads that fail anywhere: the
// same result and origin as the reference way.
TEST(first_pass, lines_passed_over_in_one_scan_are_the_lines_the_line_rule_takes) {
    std::mt19937 random(2929);
    int refused = 0, accepted = 0;
    for (int round = 0; round < 400; round++) {
        std::string section = "FLSH:X=0,Y=0.5,a\r\nLAND:X=0.25,Y=0,b\r\nLINE:XS=0,YS=0,XE=0,YE=0,c\r\n";
        size_t size = 2000 + random() % 8000;
        while (section.size() < size) {
            unsigned choice = random() % 60;
            std::string line = usual_record(random);
            if (choice == 0)
                line = with_byte_inside(line, random);
            else if (choice == 1)
                line = long_line(random);
            else if (choice == 2)
                line = with_byte_inside("GROUP:" + coordinate(random), random);
            else if (choice == 3)
                line = "ENDGR:";
            else if (choice == 4)
                line += " trailing";
            else if (choice == 5)
                line = "LAND:X=1,Y=0.3,q";
            section += line + (random() % 20 == 0 ? line_end(random) : "\r\n");
        }
        if (round % 4 == 1)
            section.pop_back();
        std::string bytes = "[DrawItems]\r\n" + section;
        int64_t fail_after = round % 3 == 2 ? static_cast<int64_t>(random() % bytes.size()) : -1;
        origin want{-1.0f, -1.0f}, got{-1.0f, -1.0f};
        stream *s = open_layout_bytes(bytes);
        if (fail_after >= 0)
            memory_file_fail_read_after("layout.pcb", fail_after);
        int expected = reference_find_origin(s, &want);
        stream_close(s);
        s = open_layout_bytes(bytes);
        if (fail_after >= 0)
            memory_file_fail_read_after("layout.pcb", fail_after);
        int found = seek_draw_items(s) == 0 ? find_origin(s, &got) : -1;
        stream_close(s);
        ASSERT_EQ(found, expected) << "round " << round;
        if (expected == 0) {
            ASSERT_EQ(got.x, want.x) << "round " << round;
            ASSERT_EQ(got.y, want.y) << "round " << round;
        }
        (expected == 0 ? accepted : refused)++;
    }
    // Both outcomes are reached often.
    EXPECT_GT(accepted, 60);
    EXPECT_GT(refused, 60);
}

} // namespace
