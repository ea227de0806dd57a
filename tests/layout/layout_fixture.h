// A layout stream over bytes held by the in-memory file layer.
#ifndef TOVREK_TESTS_LAYOUT_FIXTURE_H
#define TOVREK_TESTS_LAYOUT_FIXTURE_H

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

#endif
