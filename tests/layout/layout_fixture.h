// A layout stream over bytes held by the in-memory file layer.
#ifndef TOVREK_TESTS_LAYOUT_FIXTURE_H
#define TOVREK_TESTS_LAYOUT_FIXTURE_H

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "memory_files.h"
#include "section.h"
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

// A line as a pass takes one that stream_gets stored: its text (at most
// 1022 bytes) and LF in the pass's padded line buffer, up to the first NUL.
inline padded_text taken_line(const std::string &text, pass_line *line) {
    std::memcpy(line->bytes, text.data(), text.size());
    line->bytes[text.size()] = '\n';
    line->bytes[text.size() + 1] = '\0';
    return padded_text{line->bytes, std::strlen(line->bytes)};
}

// A line as a pass takes one where it stands in the stream's buffer: its
// text, with end after it (a CR LF or a LF) and the bytes of a next line, all
// in the padded buffer.
inline padded_text line_in_place(const std::string &text, const std::string &end, pass_line *line) {
    std::string bytes = text + end + "LINE:XS=1234567890.5,YS=2,XE=3,YE=4,w";
    bytes.resize(std::min(bytes.size(), sizeof line->bytes));
    std::memcpy(line->bytes, bytes.data(), bytes.size());
    return padded_text{line->bytes, text.size()};
}

inline void match_taken_line(const std::string &text, pass_line *line, matched_record *m) {
    match_line(taken_line(text, line), m);
}

inline void match_line_in_place(const std::string &text, const std::string &end, pass_line *line,
                                matched_record *m) {
    match_line(line_in_place(text, end, line), m);
}

// The fields of each kind after keeping what one line gave, from fields of
// the same start: by the fast path of the second pass, or by match_line and
// the field-keeping rule. Every kind's coordinates as bits, and its word.
inline std::string kept_bytes(const kept_fields kinds[record_kind_count]) {
    std::string bytes;
    for (int k = 0; k < record_kind_count; k++) {
        bytes.append(reinterpret_cast<const char *>(kinds[k].coordinates), sizeof kinds[k].coordinates);
        bytes.append(kinds[k].word, kinds[k].word_length);
        bytes += "|" + std::to_string(kinds[k].word_length) + ";";
    }
    return bytes;
}

// Whether the fast path took the line, and if it did, whether it kept what
// the reference way keeps.
enum class fast_path_outcome { left_alone, agrees, differs };

inline fast_path_outcome fast_path_on(const padded_text &text) {
    kept_fields fast[record_kind_count], reference[record_kind_count];
    clear_kept_fields(fast);
    clear_kept_fields(reference);
    record_kind kind;
    if (!keep_usual_record(text, fast, &kind))
        return fast_path_outcome::left_alone;
    matched_record m;
    match_line(text, &m);
    if (m.kind != line_item_record || m.record != kind)
        return fast_path_outcome::differs;
    keep_matched_fields(m, &reference[m.record]);
    return kept_bytes(fast) == kept_bytes(reference) ? fast_path_outcome::agrees : fast_path_outcome::differs;
}

inline std::vector<std::string> matched_fields(const matched_record &m) {
    std::vector<std::string> fields;
    for (int i = 0; m.kind == line_item_record && i < m.stored; i++)
        fields.emplace_back(m.spans[i].text, m.spans[i].length);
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

// A byte inserted at a random place of the record: each a rule the fast path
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
