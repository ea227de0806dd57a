// The second pass over the draw-item section, and the item lines it writes,
// formed from each record kind's shape.
#include <cstring>
#include <utility>

#include "coordinate.h"
#include "library.h"

namespace {

// The pieces of an item line, in the order of its format: the fixed text,
// then a coordinate relative to the origin, and the word.
char *put_fixed(char *p, const fixed_stretch &fixed) {
    std::memcpy(p, fixed.text, fixed.length);
    return p + fixed.length;
}

char *put_difference(char *p, double coordinate, const difference_origin &origin_coordinate) {
    return p + format_coordinate(coordinate_difference(coordinate, origin_coordinate), p);
}

char *put_word(char *p, const kept_fields *f) {
    // A word is a few bytes: one block holds it; the bytes copied past it
    // lie beyond the line.
    if (f->word_length < text_padding)
        std::memcpy(p, f->word, text_padding);
    else
        std::memcpy(p, f->word, f->word_length);
    return p + f->word_length;
}

// Coordinates I on of a record of kind K, each after its fixed characters
// and relative to the origin coordinate of its axis.
template <record_kind K, int I>
inline char *put_coordinates(char *p, const kept_fields *f, const item_origin *origin) {
    if constexpr (I == record_shapes[K].coordinates) {
        return p;
    } else {
        p = put_fixed(p, fixed_before<K, I>);
        p = put_difference(p, f->coordinates[I], record_shapes[K].axes[I] == axis_x ? origin->x : origin->y);
        return put_coordinates<K, I + 1>(p, f, origin);
    }
}

// The item line of a record of kind K, all but the LF at its end: the tag
// and field names of its record, each coordinate relative to the origin, the
// word. The line's length.
template <record_kind K>
size_t form_item_line(char *line, const kept_fields *f, const item_origin *origin) {
    char *p = put_coordinates<K, 0>(line, f, origin);
    p = put_fixed(p, stretch_before_word);
    return static_cast<size_t>(put_word(p, f) - line);
}

// The item line of a record of any kind: the former of its row of the
// record table, chosen by the kind.
template <size_t... K>
size_t form_item_line_of_kind(record_kind kind, char *line, const kept_fields *f, const item_origin *origin,
                              std::index_sequence<K...>) {
    size_t length = 0;
    (void)((kind == static_cast<record_kind>(K) &&
            (length = form_item_line<static_cast<record_kind>(K)>(line, f, origin), true)) ||
           ...);
    return length;
}

size_t form_item_line(record_kind kind, char *line, const kept_fields *f, const item_origin *origin) {
    return form_item_line_of_kind(kind, line, f, origin, std::make_index_sequence<record_kind_count>());
}

} // namespace

// A stop is looked for once a block's worth of lines has been written.
static int look_for_a_stop(library_file *library, size_t length) {
    library->unchecked += length;
    if (library->unchecked < stop_check_interval)
        return 0;
    library->unchecked = 0;
    return library_stop_came(library) ? library->stop : 0;
}

int library_write_item(library_file *library, record_kind kind, const kept_fields *fields, const item_origin *origin) {
    // One output: a byte that fails drops the rest of the line. The line is
    // formed where the library stream will write it, when it can be.
    size_t length;
    if (library->line_place != nullptr) {
        length = form_item_line(kind, library->line_place, fields, origin);
        library->line_place = stream_write_formed_line(library->file, length);
    } else {
        length = form_item_line(kind, library->line, fields, origin);
        library->line[length] = '\n';
        stream_write(library->file, library->line, length + 1);
    }
    return look_for_a_stop(library, length);
}

int write_part_items(stream *layout, library_file *library, const origin *at) {
    const item_origin from = {difference_origin_of(at->x), difference_origin_of(at->y)};
    item_reader items;
    start_items(&items, layout);
    record_kind kind;
    int got;
    while ((got = next_item(&items, &kind)) == 1)
        if (library_write_item(library, kind, &items.kinds[kind], &from) != 0)
            return 1;
    return got;
}
