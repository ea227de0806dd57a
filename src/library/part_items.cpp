// The second pass over the draw-item section.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "coordinate.h"
#include "extended.h"
#include "library.h"

const char flsh_item_format[] = "FLSH:X=%s,Y=%s,%s\n";
const char land_item_format[] = "LAND:X=%s,Y=%s,%s\n";
const char line_item_format[] = "LINE:XS=%s,YS=%s,XE=%s,YE=%s,%s\n";

double coordinate_difference(double c, float o) {
    return ext_to_double(ext_sub(ext_from_double(c), ext_from_float(o)));
}

// The longest item line: a LINE line's fixed characters, four coordinates of
// the longest kind and the longest attribute word.
enum { item_line_size = 64 + 4 * coordinate_text_size + field_buffer_size };

// The pieces of an item line, in the order of its format: the fixed text,
// then a coordinate relative to the origin, and the word.
template <size_t size>
static char *put_fixed(char *p, const char (&text)[size]) {
    std::memcpy(p, text, size - 1);
    return p + size - 1;
}

static char *put_difference(char *p, double coordinate, float origin_coordinate) {
    return p + format_coordinate(coordinate_difference(coordinate, origin_coordinate), p);
}

static char *put_word(char *p, const kept_fields *f) {
    // A word is a few bytes: one block holds it; the bytes copied past it
    // lie beyond the line.
    if (f->word_length < 16)
        std::memcpy(p, f->word, 16);
    else
        std::memcpy(p, f->word, f->word_length);
    return p + f->word_length;
}

// Forms the item line of a record in line, piece by piece as its kind's item
// format lays it out (flsh_item_format and the others), all but the LF at its
// end; the line's length.
static size_t form_item_line(char *line, record_kind kind, const kept_fields *f, const origin *at) {
    const double *c = f->coordinates;
    char *p = line;
    switch (kind) {
    case record_flsh:
        p = put_fixed(p, "FLSH:X=");
        break;
    case record_land:
        p = put_fixed(p, "LAND:X=");
        break;
    case record_line:
        p = put_fixed(p, "LINE:XS=");
        p = put_difference(p, c[0], at->x);
        p = put_fixed(p, ",YS=");
        p = put_difference(p, c[1], at->y);
        p = put_fixed(p, ",XE=");
        p = put_difference(p, c[2], at->x);
        p = put_fixed(p, ",YE=");
        p = put_difference(p, c[3], at->y);
        p = put_fixed(p, ",");
        return static_cast<size_t>(put_word(p, f) - line);
    }
    p = put_difference(p, c[0], at->x);
    p = put_fixed(p, ",Y=");
    p = put_difference(p, c[1], at->y);
    p = put_fixed(p, ",");
    return static_cast<size_t>(put_word(p, f) - line);
}

int write_part_items(stream *layout, stream *library, const origin *at) {
    // Set once, so that the bytes the matcher reads past a line's text are
    // always the file's or these.
    char line[pass_line_size] = {};
    char item_line[item_line_size];
    pass_kept_fields kept;
    clear_kept_fields(&kept);
    pass_record taken = {};
    int got;
    while ((got = next_item_record(layout, line, &taken)) == 1) {
        record_kind record = record_kind_of(taken.kind);
        const kept_fields *f = keep_item_record(taken.spans, taken.stored, record, &kept);
        // One output: a byte that fails drops the rest of the line.
        stream_write_line(library, item_line, form_item_line(item_line, record, f, at));
    }
    return got;
}

// ---- in chunks -----------------------------------------------------------------

// A chunk's item lines wait here for its turn: 6 KiB hold those of a chunk of
// 3 KiB as a rule, with room for the longest item line.
enum { chunk_output_size = 6 * 1024 };

// A word no record of the chunk has set yet.
static const size_t no_word = SIZE_MAX;

namespace {
// The chunks joined so far: their item lines written, and what their records
// leave for a later record that leaves a field unmatched.
struct part_join {
    stream *library;
    const origin *at;
    pass_kept_fields kept;
};

// The item lines of a chunk not yet written, each with its LF.
struct chunk_output {
    char lines[chunk_output_size];
    size_t used;
};
} // namespace

// The chunk marks what it has not set: coordinates with NaN, which no field
// reads as, the word by its length.
static void clear_chunk_fields(pass_kept_fields *kept) {
    for (kept_fields &k : kept->kinds) {
        for (double &c : k.coordinates)
            c = NAN;
        k.word[0] = '\0';
        k.word_length = no_word;
    }
}

static bool carries_in(const kept_fields *f, record_kind kind, int stored) {
    int coordinates = field_count_of_kind(kind) - 1;
    for (int i = stored; i < coordinates; i++)
        if (std::isnan(f->coordinates[i]))
            return true;
    return stored <= coordinates && f->word_length == no_word;
}

static void copy_word(kept_fields *to, const kept_fields *from) {
    std::memcpy(to->word, from->word, from->word_length + 1);
    to->word_length = from->word_length;
}

// The fields a chunk has not set, from the chunks joined before it.
static void take_carried_in(kept_fields *f, const kept_fields *before) {
    for (int i = 0; i < line_record_fields - 1; i++)
        if (std::isnan(f->coordinates[i]))
            f->coordinates[i] = before->coordinates[i];
    if (f->word_length == no_word)
        copy_word(f, before);
}

// What the chunk has set, over what the chunks before it left.
static void join_kept(pass_kept_fields *joined, const pass_kept_fields *chunk) {
    for (int kind = 0; kind < 3; kind++) {
        const kept_fields *c = &chunk->kinds[kind];
        kept_fields *j = &joined->kinds[kind];
        for (int i = 0; i < line_record_fields - 1; i++)
            if (!std::isnan(c->coordinates[i]))
                j->coordinates[i] = c->coordinates[i];
        if (c->word_length != no_word)
            copy_word(j, c);
    }
}

// Each line one output, as the pass on the stream writes it.
static void write_lines(stream *library, chunk_output *out) {
    stream_write_lines(library, out->lines, out->used);
    out->used = 0;
}

static void write_chunk_items(void *context, chunk_reader *r, chunk_turns *turns, int64_t k) {
    part_join *joined = static_cast<part_join *>(context);
    pass_kept_fields kept;
    clear_chunk_fields(&kept);
    chunk_output out;
    out.used = 0;
    bool in_turn = false;
    pass_record taken = {};
    int got;
    while ((got = next_chunk_record(r, &taken)) == 1) {
        record_kind record = record_kind_of(taken.kind);
        kept_fields *f = keep_item_record(taken.spans, taken.stored, record, &kept);
        // A field from before the chunk is known, and a full buffer may be
        // written, once the chunks before this one are joined.
        bool carried = taken.stored < field_count_of_kind(record) && carries_in(f, record, taken.stored);
        if (carried || chunk_output_size - out.used < item_line_size + 16) {
            if (!in_turn && !wait_for_turn(turns, k))
                return;
            in_turn = true;
            if (carried)
                take_carried_in(f, &joined->kept.kinds[record]);
            write_lines(joined->library, &out);
        }
        out.used += form_item_line(out.lines + out.used, record, f, joined->at);
        out.lines[out.used++] = '\n';
    }
    if (!in_turn && !wait_for_turn(turns, k))
        return;
    chunk_end end = chunk_end_of(r, got);
    write_lines(joined->library, &out);
    join_kept(&joined->kept, &kept);
    hand_on_turn(turns, k, end);
}

chunked_outcome write_part_items_in_chunks(const chunk_plan *plan, stream *library, const origin *at) {
    part_join joined;
    joined.library = library;
    joined.at = at;
    clear_kept_fields(&joined.kept);
    return run_chunks(plan, write_chunk_items, &joined);
}
