// The line rule, the tag tests and the search for the draw-item section.
#include <cstring>

#include "section.h"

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

// Any line the stream cannot give where it stands: stream_gets stores it with
// its final LF, and a NUL read from the file ends the text there.
int take_into_line_buffer(stream *layout, pass_line *line, padded_text *text) {
    if (stream_gets(line->bytes, line_buffer_size, layout) == nullptr)
        return -1;
    text->text = line->bytes;
    text->length = std::strlen(line->bytes);
    return 0;
}

// Compares up to the tag's end, stopping at the first difference (the NUL of
// a shorter text is one), so nothing past the text is read.
static int begins_with(const char *text, const char *tag) {
    for (size_t i = 0; tag[i] != '\0'; i++)
        if (text[i] != tag[i])
            return 0;
    return 1;
}

int opens_draw_items(const char *text) {
    return begins_with(text, "[DrawItems]");
}

line_class classify_line(const char *text) {
    for (const char *marker : group_markers)
        if (begins_with(text, marker))
            return {line_group_marker, record_kind_count};
    for (int k = 0; k < record_kind_count; k++)
        if (begins_with(text, record_shapes[k].tag))
            return {line_item_record, static_cast<record_kind>(k)};
    return {line_foreign, record_kind_count};
}

int seek_draw_items(stream *layout) {
    char line[line_buffer_size];
    while (read_line(layout, line) == 0) {
        if (opens_draw_items(line))
            return 0;
    }
    return -1;
}
