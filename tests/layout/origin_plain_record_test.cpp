// The first pass takes usual records on a short way that reads each
// coordinate against its axis's minimum where it is matched and stops after
// the last one. Here it runs against the general way the second pass's
// matcher gives (match_line, keep_item_record, the minimums lowered in field
// order) on short sections of usual records and of records with a byte
// changed, put in or taken out anywhere: whitespace, field names, empty
// fields, long digit runs, a NUL, CR, LF, control and high bytes, and every
// line end or none. Both must end with the same kept coordinates and
// minimums, and every line that is no item record must reach the general way.
// The second pass's short way, which keeps every field of a usual record as
// it matches it, is held on the same sections to the general way that keeps
// what match_line captured, the kept fields compared after every line.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "coordinate.h"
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
    return line;
}

void random_state(std::mt19937 &random, pass_state *s) {
    for (kept_fields &k : s->kept.kinds)
        for (double &c : k.coordinates)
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

struct seen_line {
    line_kind kind;
    std::string text;
    bool operator==(const seen_line &o) const { return kind == o.kind && text == o.text; }
};

bool is_item_record(line_kind kind) {
    return kind != line_foreign && kind != line_group_marker;
}

TEST(lower_minimums_by_plain_records, equals_the_general_way_on_every_line) {
    std::mt19937 random(15);
    int short_ways = 0, general_ways = 0;
    for (int round = 0; round < 60000; round++) {
        std::string section = random_section(random);
        pass_state before;
        random_state(random, &before);
        pass_line line;
        padded_text text;
        pass_record record;

        // Every line the general way, as the second pass's matcher sees it.
        pass_state general = before;
        std::vector<seen_line> others;
        size_t lines = 0;
        stream *s = open_layout_bytes(section);
        while (take_section_line(s, &line, &text) == 0) {
            lines++;
            line_kind kind = general_way(text, &general, &record);
            if (!is_item_record(kind))
                others.push_back({kind, std::string(text.text, text.length)});
        }
        stream_close(s);

        // The short way where it takes a line, the general way for the others,
        // which must include every line that is no item record.
        pass_state mixed = before;
        std::vector<seen_line> mixed_others;
        size_t left = 0;
        s = open_layout_bytes(section);
        while (lower_minimums_by_plain_records(s, &line, &mixed.kept, &mixed.min_x, &mixed.min_y, &text) == 0) {
            left++;
            line_kind kind = general_way(text, &mixed, &record);
            if (!is_item_record(kind))
                mixed_others.push_back({kind, std::string(text.text, text.length)});
        }
        EXPECT_EQ(end_of_section(s), 0);
        stream_close(s);
        ASSERT_TRUE(mixed_others == others) << section;
        ASSERT_TRUE(same_state(mixed, general)) << section;
        general_ways += static_cast<int>(left);
        short_ways += static_cast<int>(lines - left);
    }
    // Both ways are taken often, so that each is held to the other.
    EXPECT_GT(short_ways, 20000);
    EXPECT_GT(general_ways, 20000);
}

} // namespace

namespace {

// What the second pass keeps after each line: every kind's coordinates, as
// bits, and word, and the kind of the item record the line was (or the
// line's kind when it is none).
struct kept_after_line {
    int kind;
    std::string kept;
    bool operator==(const kept_after_line &o) const { return kind == o.kind && kept == o.kept; }
};

std::string kept_bytes(const pass_kept_fields &kept) {
    std::string bytes;
    for (const kept_fields &k : kept.kinds) {
        bytes.append(reinterpret_cast<const char *>(k.coordinates), sizeof k.coordinates);
        bytes.append(k.word, k.word_length + 1);
        bytes += std::to_string(k.word_length) + ";";
    }
    return bytes;
}

// The second pass's general way for one line: the record matched in full and
// every field kept; the kind as kept_after_line holds it.
int keep_the_general_way(const padded_text &text, pass_kept_fields *kept) {
    pass_record record;
    int got = match_section_line(text, &record);
    if (got <= 0)
        return 10 + record.kind;
    keep_item_record<true>(record, kept, [](const field_span &field, int) { return parse_coordinate_field(field); });
    return record_kind_of(record.kind);
}

// The lines of a section through the second pass, each usual record on the
// short way when short_way is true; *short_ways counts those it took.
std::vector<kept_after_line> second_pass(const std::string &section, const pass_kept_fields &before,
                                         bool short_way, int *short_ways) {
    pass_kept_fields kept = before;
    std::vector<kept_after_line> seen;
    pass_line line;
    padded_text text;
    stream *s = open_layout_bytes(section);
    while (take_section_line(s, &line, &text) == 0) {
        int kind = short_way ? keep_plain_record(text, &kept) : -1;
        if (kind >= 0)
            ++*short_ways;
        else
            kind = keep_the_general_way(text, &kept);
        seen.push_back({kind, kept_bytes(kept)});
    }
    stream_close(s);
    return seen;
}

// A word of many bytes, past a block, in place of the last record's word.
std::string with_long_word(std::mt19937 &random, std::string section) {
    size_t at = section.rfind(',');
    if (at != std::string::npos)
        section = section.substr(0, at + 1) + std::string(16 + random() % 40, static_cast<char>('!' + random() % 90));
    return section;
}

// Fields kept from earlier records: coordinates and a word of a few bytes.
void random_kept(std::mt19937 &random, pass_kept_fields *kept) {
    for (kept_fields &k : kept->kinds) {
        for (double &c : k.coordinates)
            c = static_cast<double>(random() % 20000) / 2;
        char word[64] = {};
        size_t length = random() % 20;
        std::memset(word, 'a' + static_cast<int>(random() % 26), length);
        keep_word(&k, padded_text{word, length});
    }
}

TEST(keep_plain_record, keeps_what_the_general_way_keeps_on_every_line) {
    std::mt19937 random(12);
    int short_ways = 0, lines = 0, unused = 0;
    for (int round = 0; round < 60000; round++) {
        std::string section = random_section(random);
        if (random() % 6 == 0)
            section = with_long_word(random, section);
        pass_kept_fields before;
        clear_kept_fields(&before);
        if (random() % 2)
            random_kept(random, &before);
        std::vector<kept_after_line> general = second_pass(section, before, false, &unused);
        std::vector<kept_after_line> mixed = second_pass(section, before, true, &short_ways);
        ASSERT_TRUE(mixed == general) << section;
        lines += static_cast<int>(general.size());
    }
    // Both ways are taken often, so that each is held to the other.
    EXPECT_GT(short_ways, 20000);
    EXPECT_GT(lines - short_ways, 20000);
}

} // namespace
