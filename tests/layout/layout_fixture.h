// A layout stream over bytes held by the in-memory file layer.
#ifndef TOVREK_TESTS_LAYOUT_FIXTURE_H
#define TOVREK_TESTS_LAYOUT_FIXTURE_H

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "layout.h"
#include "memory_files.h"
#include "stream.h"

inline stream *open_layout_bytes(const std::string &bytes) {
    memory_files_reset();
    stream_setup(&memory_file_ops);
    memory_file_put("layout.pcb", bytes);
    return stream_open("layout.pcb", "r");
}

// Every line the line rule takes, in order, until there is none.
inline std::vector<std::string> all_lines(stream *layout) {
    std::vector<std::string> lines;
    char line[line_buffer_size];
    while (read_line(layout, line) == 0)
        lines.push_back(line);
    return lines;
}

// A line matched as a pass matches one that stream_gets took: its text (at
// most 1022 bytes) and LF in the pass's padded line buffer, up to the first NUL.
inline void match_taken_line(const std::string &text, pass_line *line, pass_record *record) {
    std::memcpy(line->bytes, text.data(), text.size());
    line->bytes[text.size()] = '\n';
    line->bytes[text.size() + 1] = '\0';
    match_line(padded_text{line->bytes, std::strlen(line->bytes)}, record);
}

// A line matched as a pass matches one taken where it stands in the stream's
// buffer: its text, with end after it (a CR LF or a LF) and the bytes of a
// next line, all in the padded buffer.
inline void match_line_in_place(const std::string &text, const std::string &end, pass_line *line,
                                pass_record *record) {
    std::string bytes = text + end + "LINE:XS=1234567890.5,YS=2,XE=3,YE=4,w";
    bytes.resize(std::min(bytes.size(), sizeof line->bytes));
    std::memcpy(line->bytes, bytes.data(), bytes.size());
    match_line(padded_text{line->bytes, text.size()}, record);
}

inline std::vector<std::string> matched_fields(const pass_record &record) {
    std::vector<std::string> fields;
    for (int i = 0; i < record.stored; i++)
        fields.emplace_back(record.spans[i].text, record.spans[i].length);
    return fields;
}

// ---- pieces of random layouts ----------------------------------------------------

inline std::string coordinate(std::mt19937 &random) {
    std::string text = std::to_string(random() % 10000);
    int decimals = static_cast<int>(random() % 7);
    if (decimals > 0) {
        text += '.';
        for (int i = 0; i < decimals; i++)
            text += static_cast<char>('0' + random() % 10);
    }
    return text;
}

inline std::string usual_record(std::mt19937 &random) {
    switch (random() % 3) {
    case 0:
        return "FLSH:X=" + coordinate(random) + ",Y=" + coordinate(random) + ",r0.8";
    case 1:
        return "LAND:X=" + coordinate(random) + ",Y=" + coordinate(random) + ",s1.2";
    }
    return "LINE:XS=" + coordinate(random) + ",YS=" + coordinate(random) + ",XE=" + coordinate(random) +
           ",YE=" + coordinate(random) + ",w0.2";
}

// A byte inserted at a random place of the record: each a rule the usual way
// must leave to the general one.
inline std::string with_byte_inside(std::string record, std::mt19937 &random) {
    static const char bytes[] = {'\r', '\x1a', '\0', '\x01', ' ', '\t', '\x0b', '\x0c', '\n', '\x7f', '\x80'};
    size_t at = random() % (record.size() + 1);
    record.insert(at, 1, bytes[random() % sizeof bytes]);
    return record;
}

inline std::string long_line(std::mt19937 &random) {
    std::string record = usual_record(random);
    // The stored line, LF included, around the 1023 bytes of one read.
    size_t length = 1021 + random() % 5;
    if (record.size() < length)
        record.append(length - record.size(), 'w');
    return record;
}

inline std::string line_end(std::mt19937 &random) {
    switch (random() % 8) {
    case 0:
        return "\n";
    case 1:
        return "\r";
    case 2:
        return "\r\r\n";
    }
    return "\r\n";
}

#endif
