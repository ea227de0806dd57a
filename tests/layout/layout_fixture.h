// A layout stream over bytes held by the in-memory file layer.
#ifndef TOVREK_TESTS_LAYOUT_FIXTURE_H
#define TOVREK_TESTS_LAYOUT_FIXTURE_H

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
