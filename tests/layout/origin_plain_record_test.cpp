// The first pass takes the usual record on a short way that reads each
// coordinate against its axis's minimum where it is matched and stops after
// the last one. Here it runs against the general way the second pass's
// matcher gives (match_line, keep_item_record, the minimums lowered in field
// order), line by line, on usual records and on records with a byte changed,
// put in or taken out anywhere: whitespace, field names, empty fields, long
// digit runs, a NUL, CR, LF, control and high bytes, taken both where they
// stand (CR LF after them) and from a line buffer (LF, NUL after them).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "layout_fixture.h"

namespace {

struct pass_state {
    pass_kept_fields kept;
    double min_x;
    double min_y;
};

bool same_state(const pass_state &a, const pass_state &b) {
    for (int kind = 0; kind < 3; kind++)
        for (int i = 0; i < line_record_fields - 1; i++)
            if (std::memcmp(&a.kept.kinds[kind].coordinates[i], &b.kept.kinds[kind].coordinates[i],
                            sizeof(double)) != 0)
                return false;
    return a.min_x == b.min_x && a.min_y == b.min_y;
}

// The general way for one line; the kind the matcher gives, the fields it
// stored in record.
line_kind general_way(const padded_text &text, pass_state *s, pass_record *record) {
    match_line(text, record);
    if (record->kind == line_foreign || record->kind == line_group_marker)
        return record->kind;
    record_kind kind = record_kind_of(record->kind);
    const kept_fields *k = keep_item_record<false>(*record, &s->kept, [&](const field_span &field, int i) {
        return coordinate_against(field, i % 2 == 0 ? s->min_x : s->min_y);
    });
    for (int i = 0; i < field_count_of_kind(kind) - 1; i++) {
        double *minimum = i % 2 == 0 ? &s->min_x : &s->min_y;
        if (k->coordinates[i] < *minimum)
            *minimum = k->coordinates[i];
    }
    return record->kind;
}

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
    // The text ends at a NUL read from the file.
    return line.substr(0, line.find('\0'));
}

void random_state(std::mt19937 &random, pass_state *s) {
    for (kept_fields &k : s->kept.kinds)
        for (double &c : k.coordinates)
            c = static_cast<double>(random() % 20000) / 2;
    s->min_x = random() % 4 == 0 ? 10000.0 : static_cast<double>(random() % 100000) / 8;
    s->min_y = random() % 4 == 0 ? 0.0 : static_cast<double>(random() % 100000) / 8;
}

TEST(lower_minimums_by_plain_record, equals_the_general_way_line_by_line) {
    std::mt19937 random(15);
    int short_ways = 0, general_ways = 0;
    for (int round = 0; round < 200000; round++) {
        std::string text = random_line(random);
        pass_line line;
        padded_text padded;
        if (random() % 2) {
            std::string bytes = text + "\r\nLINE:XS=1234567890.5,YS=2,XE=3,YE=4,w";
            bytes.resize(std::min(bytes.size(), sizeof line.bytes));
            std::memcpy(line.bytes, bytes.data(), bytes.size());
            padded = padded_text{line.bytes, text.size()};
        } else {
            std::memcpy(line.bytes, text.data(), text.size());
            line.bytes[text.size()] = '\n';
            padded = padded_text{line.bytes, text.size() + 1};
        }
        pass_state before;
        random_state(random, &before);
        pass_state short_way = before, general = before;
        pass_record record;
        line_kind kind = general_way(padded, &general, &record);
        if (lower_minimums_by_plain_record(padded, &short_way.kept, &short_way.min_x, &short_way.min_y) == 1) {
            short_ways++;
            ASSERT_TRUE(kind != line_foreign && kind != line_group_marker) << text;
            ASSERT_GE(record.stored, field_count_of_kind(record_kind_of(kind)) - 1) << text;
            ASSERT_TRUE(same_state(short_way, general)) << text;
        } else {
            general_ways++;
            ASSERT_TRUE(same_state(short_way, before)) << text;
        }
    }
    // Both ways are taken often, so that each is held to the other.
    EXPECT_GT(short_ways, 50000);
    EXPECT_GT(general_ways, 50000);
}

} // namespace
