// The record grammar: each kind's record pattern and the matcher that
// captures coordinate fields and the attribute word from a record's text.
#include <cstring>

#include "coordinate.h"
#include "layout.h"

// The three record patterns, as written in the layout program's own terms:
//   "FLSH:X=%[.-0123456789],Y=%[.-0123456789],%s"
//   "LAND:X=%[.-0123456789],Y=%[.-0123456789],%s"
//   "LINE:XS=%[.-0123456789],YS=%[.-0123456789],XE=%[.-0123456789],YE=%[.-0123456789],%s"
// "%[.-0123456789]" is a coordinate field and "%s" the attribute word; every
// other character is a fixed character. Here each field is one code byte, so
// that matching walks the pattern without parsing it again for every record.
static const char coordinate_field = '\x01';
static const char attribute_word = '\x02';
static constexpr char flsh_pattern[] = "FLSH:X=\x01,Y=\x01,\x02";
static constexpr char land_pattern[] = "LAND:X=\x01,Y=\x01,\x02";
static constexpr char line_pattern[] = "LINE:XS=\x01,YS=\x01,XE=\x01,YE=\x01,\x02";

// Exactly these six: blank, and tab, LF, VT, FF, CR, which lie together in
// code order. Bytes 0x80 to 0xFF are never whitespace.
static bool is_whitespace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The set ".-0123456789" holds the range ".-0", that is '.', '/' and '0', and
// the digits after it: one run in code order. No sign, no exponent.
static bool is_coordinate_character(unsigned char c) {
    return c >= '.' && c <= '9';
}

static const unsigned char *skip_whitespace(const unsigned char *p) {
    while (is_whitespace(*p)) // the NUL ends the run too
        p++;
    return p;
}

// One matcher per pattern, so that the compiler lays the pattern out as
// straight code: the same steps, without looking the elements up.
template <const char *pattern, size_t size>
static int match_pattern(const char *text, field_span spans[line_record_fields]) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    int stored = 0;
#pragma GCC unroll 64
    for (size_t e = 0; e + 1 < size; e++) {
        const char *element = pattern + e;
        if (*element == coordinate_field) {
            const unsigned char *start = p;
            while (is_coordinate_character(*p))
                p++;
            if (p == start)
                return stored;
            spans[stored].text = reinterpret_cast<const char *>(start);
            spans[stored].length = static_cast<size_t>(p - start);
            stored++;
        } else if (*element == attribute_word) {
            p = skip_whitespace(p);
            if (*p == '\0')
                return stored;
            const unsigned char *start = p;
            while (*p != '\0' && !is_whitespace(*p))
                p++;
            spans[stored].text = reinterpret_cast<const char *>(start);
            spans[stored].length = static_cast<size_t>(p - start);
            return stored + 1; // the rest of the text is not examined
        } else {
            // Whitespace may stand before a fixed character; mostly none does.
            if (*p != static_cast<unsigned char>(*element)) {
                p = skip_whitespace(p);
                if (*p != static_cast<unsigned char>(*element))
                    return stored;
            }
            p++;
        }
    }
    return stored;
}

int match_item_record(const char *text, record_kind kind, field_span spans[line_record_fields]) {
    switch (kind) {
    case record_flsh:
        return match_pattern<flsh_pattern, sizeof flsh_pattern>(text, spans);
    case record_land:
        return match_pattern<land_pattern, sizeof land_pattern>(text, spans);
    case record_line:
        break;
    }
    return match_pattern<line_pattern, sizeof line_pattern>(text, spans);
}

int scan_item_record(const char *text, record_kind kind, field_buffer *fields) {
    field_span spans[line_record_fields];
    int stored = match_item_record(text, kind, spans);
    for (int i = 0; i < stored; i++) {
        std::memcpy(fields[i], spans[i].text, spans[i].length);
        fields[i][spans[i].length] = '\0';
    }
    return stored;
}

void clear_pass_fields(pass_fields *fields) {
    for (field_buffer &f : fields->flsh)
        f[0] = '\0';
    for (field_buffer &f : fields->land)
        f[0] = '\0';
    for (field_buffer &f : fields->line)
        f[0] = '\0';
}

field_buffer *fields_of_kind(pass_fields *fields, record_kind kind) {
    switch (kind) {
    case record_flsh:
        return fields->flsh;
    case record_land:
        return fields->land;
    case record_line:
        break;
    }
    return fields->line;
}

int field_count_of_kind(record_kind kind) {
    return kind == record_line ? line_record_fields : point_record_fields;
}

record_kind record_kind_of(line_kind kind) {
    if (kind == line_flsh_record)
        return record_flsh;
    if (kind == line_land_record)
        return record_land;
    return record_line;
}

void clear_kept_fields(pass_kept_fields *kept) {
    for (kept_fields &k : kept->kinds) {
        for (double &c : k.coordinates)
            c = 0.0;
        k.word[0] = '\0';
    }
}

kept_fields *take_item_record(const char *text, record_kind kind, pass_kept_fields *kept) {
    kept_fields *k = &kept->kinds[kind];
    field_span spans[line_record_fields];
    int stored = match_item_record(text, kind, spans);
    int coordinates = field_count_of_kind(kind) - 1;
    for (int i = 0; i < stored && i < coordinates; i++)
        k->coordinates[i] = parse_coordinate(spans[i].text, spans[i].length);
    if (stored > coordinates) {
        const field_span &word = spans[coordinates];
        for (size_t i = 0; i < word.length; i++) // a word is a few bytes
            k->word[i] = word.text[i];
        k->word[word.length] = '\0';
    }
    return k;
}
