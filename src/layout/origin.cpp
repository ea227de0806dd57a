// The first pass: the smallest X and Y over every item record, and the vetting
// of the whole draw-item section before the library is touched.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "coordinate.h"
#include "layout.h"
#include "workers.h"

// The largest board the drawing program lays out; an axis without smaller
// coordinates keeps this value, so its items are shifted by exactly 10000.
static const double origin_start_value = 10000.0;

// The coordinate a field stands for, or a bound on it that lies above
// minimum; kept for a later record that leaves the field unmatched. Most
// coordinates lie far above the running minimum, and a field's integer part
// alone shows it: such a field is not read.
static inline double coordinate_against(const field_span &field, double minimum) {
    double bound;
    if (coordinate_lies_above(field.text, field.length, minimum, &bound))
        return bound;
    return parse_coordinate_field(field.text, field.length);
}

// A field of a record against its axis' minimum: what the field holds
// afterwards (see coordinate_against), and the minimum lowered by it. Inlined,
// so that the two minimums stay in registers.
static inline __attribute__((always_inline)) void take_field(const pass_record &taken, int i, double *fields,
                                                            double &minimum) {
    if (i < taken.stored)
        fields[i] = coordinate_against(taken.spans[i], minimum);
    // The strict less-than leaves a minimum that a record repeats unchanged.
    if (fields[i] < minimum)
        minimum = fields[i];
}

// Coordinates come in (X, Y) pairs: X, Y or XS, YS, XE, YE, each compared in
// turn with the minimum as it stands.
static inline __attribute__((always_inline)) void take_origin_record(const pass_record &taken, record_kind record,
                                                                     double *fields, double &min_x,
                                                                     double &min_y) {
    take_field(taken, 0, fields, min_x);
    take_field(taken, 1, fields, min_y);
    if (record == record_line) {
        take_field(taken, 2, fields, min_x);
        take_field(taken, 3, fields, min_y);
    }
}

int find_origin(stream *layout, origin *result) {
    // Set once, so that the bytes the matcher reads past a line's text are
    // always the file's or these.
    char line[pass_line_size] = {};
    // Per record kind, what its fields hold (see coordinate_against); 0 for a
    // field no record of the kind has matched yet, as the empty text reads.
    double kept[3][line_record_fields - 1] = {};
    double min_x = origin_start_value;
    double min_y = origin_start_value;
    pass_record taken = {};
    int got;
    while ((got = next_item_record(layout, line, &taken)) == 1) {
        record_kind record = record_kind_of(taken.kind);
        take_origin_record(taken, record, kept[record], min_x, min_y);
    }
    if (got != 0)
        return -1;
    result->x = static_cast<float>(min_x);
    result->y = static_cast<float>(min_y);
    return 0;
}

// ---- in chunks -----------------------------------------------------------------

// The first pass joins its chunks at its end, so that no worker waits for
// another's chunk: a chunk's result is the minimums of its own records, and
// only a record that leaves unmatched a field the chunk has not set waits
// until every earlier chunk is read.
enum { most_origin_chunks = 128 };

namespace {
struct origin_chunk {
    std::atomic<bool> done;
    chunk_end end;
    double min_x;
    double min_y;
    // A value of the field has been compared with its minimum in the chunk.
    bool compared[3][line_record_fields - 1];
};

struct origin_chunks {
    origin_chunk chunks[most_origin_chunks];
    // The first chunk that ended the pass, as far as known: later ones need
    // not be read.
    std::atomic<int64_t> first_end;
};

// The pass's chunks, one pass at a time.
origin_chunks origin_chunk_results;
} // namespace

// Whether a record leaves a field unmatched whose value comes from before the
// chunk: the chunk marks those it has not set with NaN, which no field reads
// as.
static bool carries_in(const pass_record &taken, record_kind record, const double *fields) {
    for (int i = taken.stored; i < field_count_of_kind(record) - 1; i++)
        if (std::isnan(fields[i]))
            return true;
    return false;
}

static bool chunk_is_done(const void *chunk) {
    return static_cast<const origin_chunk *>(chunk)->done.load(std::memory_order_acquire);
}

// Whether a chunk before chunk k compared a value of the field, once all of
// them are read.
static bool compared_before(origin_chunks *all, int64_t k, record_kind record, int i) {
    bool compared = false;
    for (int64_t j = 0; j < k; j++) {
        origin_chunk *c = &all->chunks[j];
        worker_wait(chunk_is_done, c);
        compared = compared || c->compared[record][i];
    }
    return compared;
}

// A value kept from before the chunk was compared with the minimum then, and
// the minimum has only fallen since, so comparing it again changes nothing:
// it is kept as infinity. Where none was, the field holds the empty text's
// 0, compared for the first time.
static void take_carried_in(const pass_record &taken, record_kind record, double *fields, origin_chunks *all,
                            int64_t k) {
    for (int i = taken.stored; i < field_count_of_kind(record) - 1; i++)
        if (std::isnan(fields[i]))
            fields[i] = compared_before(all, k, record, i) ? INFINITY : 0.0;
}

static void read_origin_chunk(origin_chunks *all, chunk_reader *r, int64_t k, origin_chunk *result) {
    double kept[3][line_record_fields - 1];
    for (auto &kind : kept)
        for (double &field : kind)
            field = NAN;
    double min_x = origin_start_value;
    double min_y = origin_start_value;
    pass_record taken = {};
    int got;
    while ((got = next_chunk_record(r, &taken)) == 1) {
        record_kind record = record_kind_of(taken.kind);
        double *fields = kept[record];
        if (taken.stored < field_count_of_kind(record) - 1 && carries_in(taken, record, fields))
            take_carried_in(taken, record, fields, all, k);
        take_origin_record(taken, record, fields, min_x, min_y);
    }
    result->end = chunk_end_of(r, got);
    result->min_x = min_x;
    result->min_y = min_y;
    for (int kind = 0; kind < 3; kind++)
        for (int i = 0; i < line_record_fields - 1; i++)
            result->compared[kind][i] = !std::isnan(kept[kind][i]);
}

static void find_origin_in_chunk(void *context, chunk_reader *r, chunk_turns *, int64_t k) {
    origin_chunks *all = static_cast<origin_chunks *>(context);
    origin_chunk *result = &all->chunks[k];
    result->end = chunk_goes_on;
    if (k <= all->first_end.load(std::memory_order_relaxed))
        read_origin_chunk(all, r, k, result);
    if (result->end != chunk_goes_on) {
        int64_t first = all->first_end.load(std::memory_order_relaxed);
        while (k < first && !all->first_end.compare_exchange_weak(first, k, std::memory_order_relaxed)) {
        }
    }
    result->done.store(true, std::memory_order_release);
    worker_wake();
}

chunked_outcome find_origin_in_chunks(const chunk_plan *plan, origin *result) {
    origin_chunks &all = origin_chunk_results;
    for (origin_chunk &c : all.chunks)
        c.done.store(false, std::memory_order_relaxed);
    all.first_end.store(INT64_MAX);
    chunk_plan limited = *plan;
    if (limited.most_chunks == 0 || limited.most_chunks > most_origin_chunks)
        limited.most_chunks = most_origin_chunks;
    chunked_outcome outcome = run_chunks(&limited, find_origin_in_chunk, &all);
    if (outcome != chunked_read)
        return outcome;
    // The strict less-than keeps the earlier of two equal minimums, as one
    // pass over all the chunks would.
    double min_x = origin_start_value;
    double min_y = origin_start_value;
    for (const origin_chunk &c : all.chunks) {
        if (!c.done.load(std::memory_order_acquire))
            break;
        if (c.min_x < min_x)
            min_x = c.min_x;
        if (c.min_y < min_y)
            min_y = c.min_y;
        if (c.end != chunk_goes_on) {
            outcome = outcome_of_chunk_end(c.end);
            break;
        }
    }
    if (outcome == chunked_read) {
        result->x = static_cast<float>(min_x);
        result->y = static_cast<float>(min_y);
    }
    return outcome;
}
