// The second pass's reading: one item record at a time, its fields kept.
#include "section.h"

void start_items(item_reader *reader, stream *layout) {
    reader->layout = layout;
    // Unmatched fields fall back on kept values, so a reader used again must not carry over those
    // of its earlier pass.
    clear_kept_fields(reader->kinds);
}

int next_item(item_reader *reader, record_kind *kind) {
    padded_text text;
    matched_record m;
    for (;;) {
        if (keep_usual_record_in_place(reader->layout, reader->kinds, kind))
            return 1;
        if (take_section_line(reader->layout, &reader->line, &text) != 0)
            return stream_eof(reader->layout) ? 0 : -1;
        if (keep_usual_record(text, reader->kinds, kind))
            return 1;
        match_line(text, &m);
        if (m.kind == line_foreign)
            return -1;
        // A group marker passes both tests and the loop reads on.
        if (m.kind == line_item_record) {
            // After "LAND:X=5,Y=" only X is stored, so Y stays what the latest earlier LAND record
            // gave.
            keep_matched_fields(m, &reader->kinds[m.record]);
            *kind = m.record;
            return 1;
        }
    }
}
