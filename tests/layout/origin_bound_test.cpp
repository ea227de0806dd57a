// find_origin reads a field in full only when its integer part does not
// already lie above the minimum. Here it runs against the plain way, which
// stores every field and reads every coordinate, on random sections full of
// fields near the minimum, long digit runs, slashes, several points and
// records that stop early (whose fields keep earlier values).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "coordinate.h"
#include "layout_fixture.h"

namespace {

// The origin the plain way: every line of the section, every field stored
// and read, the minimums lowered in field order.
origin plain_origin(const std::string &section) {
    stream *s = open_layout_bytes("[DrawItems]\r\n" + section);
    EXPECT_EQ(seek_draw_items(s), 0);
    // Per record kind, the text of each field, the empty text at first.
    std::string fields[3][line_record_fields - 1];
    double min_x = 10000.0, min_y = 10000.0;
    char line[line_buffer_size];
    pass_line buffer;
    while (read_line(s, line) == 0) {
        pass_record matched;
        match_taken_line(line, &buffer, &matched);
        if (matched.kind == line_group_marker)
            continue;
        EXPECT_NE(matched.kind, line_foreign) << line;
        record_kind record = record_kind_of(matched.kind);
        std::string *f = fields[record];
        for (int i = 0; i < matched.stored && i < field_count_of_kind(record) - 1; i++)
            f[i] = std::string(matched.spans[i].text, matched.spans[i].length);
        for (int i = 0; i < field_count_of_kind(record) - 1; i++) {
            double v = parse_coordinate(f[i].data(), f[i].size());
            double *minimum = i % 2 == 0 ? &min_x : &min_y;
            if (v < *minimum)
                *minimum = v;
        }
    }
    stream_close(s);
    return origin{static_cast<float>(min_x), static_cast<float>(min_y)};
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

TEST(FindOriginBound, AgreesWithReadingEveryField) {
    std::mt19937 random(2024);
    for (int round = 0; round < 2000; round++) {
        int near = static_cast<int>(random() % 10000);
        std::string section;
        for (int n = static_cast<int>(random() % 60); n > 0; n--) {
            section += random_record(random, near);
            if (random() % 5 == 0 && near > 0)
                near = static_cast<int>(random() % near);
        }
        origin want = plain_origin(section);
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
