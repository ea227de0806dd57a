// The line rule, the tag tests and the search for the draw-item section.
#include <cstring>

#include "layout.h"

int read_line(stream *layout, char line[line_buffer_size]) {
    if (stream_gets(line, line_buffer_size, layout) == nullptr)
        return -1;
    // A NUL read from the file ends the text there; strlen finds it or the
    // terminator that stream_gets stored.
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n')
        line[length - 1] = '\0';
    return 0;
}

int take_line(stream *layout, char line[line_buffer_size]) {
    return stream_gets(line, line_buffer_size, layout) == nullptr ? -1 : 0;
}

// Compares up to the tag's end, stopping at the first difference (the NUL of
// a shorter text is one), so nothing past the text is read.
template <size_t size>
static int begins_with(const char *text, const char (&tag)[size]) {
    for (size_t i = 0; i + 1 < size; i++)
        if (text[i] != tag[i])
            return 0;
    return 1;
}

int opens_draw_items(const char *text) {
    return begins_with(text, "[DrawItems]");
}

line_kind classify_line(const char *text) {
    if (begins_with(text, "GROUP:"))
        return line_group_marker;
    if (begins_with(text, "ENDGR:"))
        return line_group_marker;
    if (begins_with(text, "FLSH:"))
        return line_flsh_record;
    if (begins_with(text, "LAND:"))
        return line_land_record;
    if (begins_with(text, "LINE:"))
        return line_line_record;
    return line_foreign;
}

int seek_draw_items(stream *layout) {
    char line[line_buffer_size];
    while (read_line(layout, line) == 0) {
        if (opens_draw_items(line))
            return 0;
    }
    return -1;
}
