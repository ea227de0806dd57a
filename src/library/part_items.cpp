// The second pass over the draw-item section.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>

#include "coordinate.h"
#include "extended.h"
#include "library.h"
#include "workers.h"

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

// A chunk's item lines wait in an output until the chunks before it are
// written. There are two outputs more than workers, so that a worker whose
// chunk must wait takes the next chunk meanwhile, and the worker that writes
// a chunk writes those after it that wait too.
enum {
    // The item lines of a chunk of 3 KiB as a rule, with room for one more
    // item line of the longest coordinates and for the words the chunk leaves.
    chunk_output_size = 6 * 1024,
    spare_outputs = 2,
    most_outputs = 16 + spare_outputs, // for as many workers as run_workers runs
    waiting_ring = 32,                 // above most_outputs: each waiting chunk has a place of its own
};

// A word no record of the chunk has set yet.
static const size_t no_word = SIZE_MAX;

namespace {
// A chunk's item lines, each with its LF, and what its records leave for a
// later record that leaves a field unmatched: the coordinates the chunk set
// (NaN where it set none) and the words, kept after the lines.
struct chunk_output {
    std::atomic<bool> in_use;
    int64_t chunk;
    chunk_end end;
    size_t used;
    double coordinates[3][line_record_fields - 1];
    size_t word_lengths[3]; // no_word where the chunk set none
    size_t word_starts[3];
    char lines[chunk_output_size];
};

// The chunks written so far, what they leave for the next, and the outputs.
struct part_join {
    stream *library;
    const origin *at;
    pass_kept_fields kept;
    std::atomic<bool> locked;     // over waiting, and over the turn as it is handed on
    chunk_output *waiting[waiting_ring];
    int outputs;
    chunk_output output[most_outputs];
};

// The pass's joining, one pass at a time.
part_join joined_chunks;

} // namespace

// The lock over the waiting chunks, held for a few steps only: waiting for
// it means asking again.
static void lock_waiting(part_join *joined) {
    while (joined->locked.exchange(true, std::memory_order_acquire))
        std::this_thread::yield();
}

static void unlock_waiting(part_join *joined) {
    joined->locked.store(false, std::memory_order_release);
}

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

// The fields a chunk has not set, from the chunks written before it.
static void take_carried_in(kept_fields *f, const kept_fields *before) {
    for (int i = 0; i < line_record_fields - 1; i++)
        if (std::isnan(f->coordinates[i]))
            f->coordinates[i] = before->coordinates[i];
    if (f->word_length == no_word) {
        std::memcpy(f->word, before->word, before->word_length + 1);
        f->word_length = before->word_length;
    }
}

namespace {
struct output_wait {
    part_join *joined;
    chunk_turns *turns;
    int64_t k;
};
} // namespace

static bool output_may_be_free(const void *context) {
    const output_wait *w = static_cast<const output_wait *>(context);
    if (pass_stopped(w->turns))
        return true;
    if (w->k - chunk_in_turn(w->turns) >= w->joined->outputs)
        return false;
    for (int i = 0; i < w->joined->outputs; i++)
        if (!w->joined->output[i].in_use.load(std::memory_order_acquire))
            return true;
    return false;
}

// A free output for chunk k, or nullptr once the pass has stopped. Only the
// chunks from the next one to be written on, as many as there are outputs,
// may hold one: so there is always one for the next chunk, whose worker may
// have taken it last.
static chunk_output *take_output(part_join *joined, chunk_turns *turns, int64_t k) {
    output_wait w = {joined, turns, k};
    for (;;) {
        worker_wait(output_may_be_free, &w);
        if (pass_stopped(turns))
            return nullptr;
        for (int i = 0; i < joined->outputs; i++) {
            bool free = false;
            if (joined->output[i].in_use.compare_exchange_strong(free, true, std::memory_order_acquire))
                return &joined->output[i];
        }
    }
}

// An output given back, for a worker that may wait for one.
static void give_back(chunk_output *out) {
    out->in_use.store(false, std::memory_order_release);
    worker_wake();
}

// What the chunk leaves, kept with its lines. false when its words do not fit.
static bool keep_what_is_left(chunk_output *out, const pass_kept_fields *kept) {
    size_t at = out->used;
    for (int kind = 0; kind < 3; kind++) {
        const kept_fields *k = &kept->kinds[kind];
        std::memcpy(out->coordinates[kind], k->coordinates, sizeof out->coordinates[kind]);
        out->word_lengths[kind] = k->word_length;
        if (k->word_length == no_word)
            continue;
        if (chunk_output_size - at < k->word_length)
            return false;
        std::memcpy(out->lines + at, k->word, k->word_length);
        out->word_starts[kind] = at;
        at += k->word_length;
    }
    return true;
}

// Writes the chunk's lines, each one output as the pass on the stream writes
// it, and joins what it leaves.
static void write_output(part_join *joined, chunk_output *out) {
    stream_write_lines(joined->library, out->lines, out->used);
    for (int kind = 0; kind < 3; kind++) {
        kept_fields *j = &joined->kept.kinds[kind];
        for (int i = 0; i < line_record_fields - 1; i++)
            if (!std::isnan(out->coordinates[kind][i]))
                j->coordinates[i] = out->coordinates[kind][i];
        if (out->word_lengths[kind] != no_word) {
            std::memcpy(j->word, out->lines + out->word_starts[kind], out->word_lengths[kind]);
            j->word[out->word_lengths[kind]] = '\0';
            j->word_length = out->word_lengths[kind];
        }
    }
}

// The chunk done: written now when its turn has come, and with it each later
// chunk that already waits; else left to wait for the worker that writes the
// chunk before it.
static void finish_chunk(part_join *joined, chunk_turns *turns, chunk_output *out) {
    lock_waiting(joined);
    if (pass_stopped(turns)) { // a chunk before it ended the pass
        unlock_waiting(joined);
        give_back(out);
        return;
    }
    if (chunk_in_turn(turns) != out->chunk) {
        joined->waiting[out->chunk % waiting_ring] = out;
        unlock_waiting(joined);
        return;
    }
    unlock_waiting(joined);
    while (out != nullptr) {
        write_output(joined, out);
        int64_t k = out->chunk;
        chunk_end end = out->end;
        give_back(out);
        lock_waiting(joined);
        hand_on_turn(turns, k, end);
        out = nullptr;
        chunk_output *after = joined->waiting[(k + 1) % waiting_ring];
        if (end == chunk_goes_on && after != nullptr && after->chunk == k + 1) {
            joined->waiting[(k + 1) % waiting_ring] = nullptr;
            out = after;
        }
        unlock_waiting(joined);
    }
}

// The longest item line of a record whose word is that of f: its kind's
// fixed characters and four coordinates of the longest kind around the word.
static size_t longest_item_line(const kept_fields *f) {
    return item_line_size - field_buffer_size + f->word_length;
}

static void write_chunk_items(void *context, chunk_reader *r, chunk_turns *turns, int64_t k) {
    part_join *joined = static_cast<part_join *>(context);
    chunk_output *out = take_output(joined, turns, k);
    if (out == nullptr)
        return;
    out->chunk = k;
    out->used = 0;
    pass_kept_fields kept;
    clear_chunk_fields(&kept);
    bool in_turn = false;
    pass_record taken = {};
    int got;
    while ((got = next_chunk_record(r, &taken)) == 1) {
        record_kind record = record_kind_of(taken.kind);
        kept_fields *f = keep_item_record(taken.spans, taken.stored, record, &kept);
        // A field from before the chunk is known, and a full output may be
        // written, once the chunks before this one are written.
        bool carried = taken.stored < field_count_of_kind(record) && carries_in(f, record, taken.stored);
        if (carried || chunk_output_size - out->used < longest_item_line(f) + 16) {
            if (!in_turn && !wait_for_turn(turns, k)) {
                give_back(out);
                return;
            }
            in_turn = true;
            if (carried)
                take_carried_in(f, &joined->kept.kinds[record]);
            stream_write_lines(joined->library, out->lines, out->used);
            out->used = 0;
        }
        out->used += form_item_line(out->lines + out->used, record, f, joined->at);
        out->lines[out->used++] = '\n';
    }
    out->end = chunk_end_of(r, got);
    if (!keep_what_is_left(out, &kept)) {
        // Words too long to wait with the lines: the lines go out first.
        if (!in_turn && !wait_for_turn(turns, k)) {
            give_back(out);
            return;
        }
        stream_write_lines(joined->library, out->lines, out->used);
        out->used = 0;
        keep_what_is_left(out, &kept);
    }
    finish_chunk(joined, turns, out);
}

chunked_outcome write_part_items_in_chunks(const chunk_plan *plan, stream *library, const origin *at) {
    part_join &joined = joined_chunks;
    joined.library = library;
    joined.at = at;
    clear_kept_fields(&joined.kept);
    joined.locked.store(false);
    for (chunk_output *&w : joined.waiting)
        w = nullptr;
    joined.outputs = plan->workers + spare_outputs;
    if (joined.outputs > most_outputs)
        joined.outputs = most_outputs;
    for (int i = 0; i < joined.outputs; i++) // the others' pages stay untouched
        joined.output[i].in_use.store(false);
    return run_chunks(plan, write_chunk_items, &joined);
}
