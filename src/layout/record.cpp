// The record grammar: each kind's record pattern and the matcher that
// captures coordinate fields and the attribute word from a record's text.
#include <cstring>

#include "layout.h"

// "%[.-0123456789]" is a coordinate field and "%s" the attribute word; every
// other character is a fixed character.
static const char *const record_patterns[] = {
    "FLSH:X=%[.-0123456789],Y=%[.-0123456789],%s",
    "LAND:X=%[.-0123456789],Y=%[.-0123456789],%s",
    "LINE:XS=%[.-0123456789],YS=%[.-0123456789],XE=%[.-0123456789],YE=%[.-0123456789],%s",
};

// Exactly these six; bytes 0x80 to 0xFF are never whitespace.
static int is_whitespace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The set ".-0" is a range in code order: '.', '/' and '0'. No sign, no exponent.
static int is_coordinate_character(unsigned char c) {
    return c == '.' || c == '/' || (c >= '0' && c <= '9');
}

static const unsigned char *skip_whitespace(const unsigned char *p) {
    while (*p != '\0' && is_whitespace(*p))
        p++;
    return p;
}

static void store_field(char *buffer, const unsigned char *from, const unsigned char *to) {
    size_t length = static_cast<size_t>(to - from);
    std::memcpy(buffer, from, length);
    buffer[length] = '\0';
}

int scan_item_record(const char *text, record_kind kind, field_buffer *fields) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const char *element = record_patterns[kind];
    int stored = 0;
    while (*element != '\0') {
        if (element[0] == '%' && element[1] == '[') {
            const unsigned char *start = p;
            while (*p != '\0' && is_coordinate_character(*p))
                p++;
            if (p == start)
                return stored;
            store_field(fields[stored++], start, p);
            element = std::strchr(element, ']') + 1;
        } else if (element[0] == '%' && element[1] == 's') {
            p = skip_whitespace(p);
            if (*p == '\0')
                return stored;
            const unsigned char *start = p;
            while (*p != '\0' && !is_whitespace(*p))
                p++;
            store_field(fields[stored++], start, p);
            return stored; // the rest of the text is not examined
        } else {
            p = skip_whitespace(p);
            if (*p != static_cast<unsigned char>(*element))
                return stored;
            p++;
            element++;
        }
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
