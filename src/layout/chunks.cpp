// The passes in chunks: a chunk's lines read from the file's bytes by the
// stream's text rules, and the order in which the chunks are joined.
#include <atomic>
#include <cstring>

#include "layout.h"
#include "workers.h"

enum : unsigned char {
    carriage_return = '\r',
    line_feed = '\n',
    end_mark = 0x1A,
};

// ---- reading a chunk ---------------------------------------------------------

// Bytes beyond a chunk's end that a read takes too: its last line's, as a
// rule, without reading far into the next chunk.
enum { chunk_overlap = 512 };

// Moves the bytes not yet taken to the block's start and reads after them as
// many as it has room for, or as the chunk needs.
static void fill_block(chunk_reader *r) {
    size_t rest = r->count - r->position;
    std::memmove(r->block, r->block + r->position, rest);
    r->block_start += static_cast<int64_t>(r->position);
    r->position = 0;
    r->count = rest;
    int64_t from = r->block_start + static_cast<int64_t>(rest);
    size_t room = chunk_block_size - rest;
    if (r->lines_end - chunk_overlap < from + static_cast<int64_t>(room)) {
        int64_t wanted = (r->lines_end > from ? r->lines_end - from : 0) + chunk_overlap;
        if (wanted < static_cast<int64_t>(room))
            room = static_cast<size_t>(wanted);
    }
    // After an end mark nothing past the end of the stream's read holding it.
    if (r->text_end - from < static_cast<int64_t>(room))
        room = r->text_end > from ? static_cast<size_t>(r->text_end - from) : 0;
    int64_t n = room == 0 ? 0 : r->files->read_at(r->handle, from, r->block + rest, room);
    if (n <= 0) {
        r->at_file_end = true;
        r->failed = n < 0;
        return;
    }
    r->count += static_cast<size_t>(n);
}

// Passes over the end of the line that byte `from` stands in, so that the
// chunk begins with the next line.
static void pass_over_line(chunk_reader *r, int64_t from) {
    r->block_start = from;
    r->position = 0;
    r->count = 0;
    for (;;) {
        fill_block(r);
        const void *lf = std::memchr(r->block, line_feed, r->count);
        if (lf != nullptr) {
            r->position = static_cast<size_t>(static_cast<const unsigned char *>(lf) - r->block) + 1;
            return;
        }
        r->position = r->count;
        if (r->at_file_end) {
            r->text_ended = true;
            return;
        }
    }
}

static void open_chunk(chunk_reader *r, const file_ops *files, int handle, const chunk_plan *plan, int64_t k,
                       bool last) {
    r->files = files;
    r->handle = handle;
    r->text_end = INT64_MAX;
    r->at_line_start = true;
    r->at_file_end = false;
    r->failed = false;
    r->text_ended = false;
    int64_t first = plan->start + k * plan->chunk_bytes;
    r->lines_end = last ? INT64_MAX : first + plan->chunk_bytes;
    if (k == 0) {
        r->block_start = first;
        r->position = 0;
        r->count = 0;
    } else {
        pass_over_line(r, first - 1);
    }
}

static bool has_line_feed(const chunk_reader *r) {
    return std::memchr(r->block + r->position, line_feed, r->count - r->position) != nullptr;
}

// The usual record where it stands in the block, read further while its
// line's end is not yet in it; 0 when it must be taken the long way.
static size_t take_in_place(chunk_reader *r, pass_record *record) {
    for (;;) {
        stream_ahead ahead = {reinterpret_cast<const char *>(r->block + r->position), r->count - r->position,
                              reinterpret_cast<const char *>(r->block + chunk_block_size)};
        size_t taken = take_record_in_place(ahead, record);
        if (taken != 0 || r->at_file_end || (r->position == 0 && r->count == chunk_block_size) || has_line_feed(r))
            return taken;
        fill_block(r);
    }
}

// The next byte of the file, or -1 at its end.
static int next_byte(chunk_reader *r) {
    if (r->position == r->count) {
        if (r->at_file_end)
            return -1;
        fill_block(r);
        if (r->position == r->count)
            return -1;
    }
    return r->block[r->position++];
}

// The stream sees its end-of-file indicator only when it must read again:
// after an end mark it delivers the rest of the read that held it, and no
// byte after. That read is the chunk's to finish, past the chunk's end; the
// pass stops with it.
static void meet_end_mark(chunk_reader *r) {
    if (r->text_end != INT64_MAX)
        return;
    int64_t mark = r->block_start + static_cast<int64_t>(r->position) - 1;
    r->text_end = (mark / stream_buffer_size + 1) * stream_buffer_size;
    r->lines_end = INT64_MAX;
    int64_t in_block = r->text_end - r->block_start;
    if (in_block < static_cast<int64_t>(r->count))
        r->count = static_cast<size_t>(in_block);
    r->at_file_end = r->at_file_end || in_block <= static_cast<int64_t>(r->count);
}

// A piece of a line as stream_gets stores it in a line buffer of 1024: the
// text's bytes until a LF has been stored, 1023 have been, an end mark comes
// or the text ends. Its length; 0 when the text ended before it.
static size_t take_piece(chunk_reader *r) {
    size_t stored = 0;
    while (stored < line_buffer_size - 1) {
        int byte = next_byte(r);
        if (byte == end_mark)
            meet_end_mark(r);
        if (byte < 0 || (byte == end_mark && stored == 0)) {
            r->text_ended = true;
            break;
        }
        if (byte == end_mark)
            break;
        if (byte == carriage_return)
            continue;
        r->line[stored++] = static_cast<char>(byte);
        if (byte == line_feed)
            break;
    }
    r->line[stored] = '\0';
    return stored;
}

// Any other line, as take_pass_record takes it the long way.
static int take_the_long_way(chunk_reader *r, pass_record *record) {
    size_t stored = take_piece(r);
    if (stored == 0)
        return -1;
    r->at_line_start = r->line[stored - 1] == '\n';
    record->kind = classify_line(r->line);
    record->stored = 0;
    if (record->kind != line_group_marker && record->kind != line_foreign)
        record->stored = match_line_record(r->line, record_kind_of(record->kind), record->spans);
    return 0;
}

// The next line of the chunk. 0, or -1 at its end.
static int take_chunk_line(chunk_reader *r, pass_record *record) {
    if (r->text_ended)
        return -1;
    if (r->at_line_start && r->block_start + static_cast<int64_t>(r->position) >= r->lines_end)
        return -1;
    size_t taken = take_in_place(r, record);
    if (taken != 0) {
        r->position += taken;
        r->at_line_start = true;
        return 0;
    }
    return take_the_long_way(r, record);
}

int next_chunk_record(chunk_reader *r, pass_record *record) {
    for (;;) {
        if (take_chunk_line(r, record) != 0)
            return 0;
        if (record->kind == line_foreign)
            return -1;
        if (record->kind != line_group_marker)
            return 1;
    }
}

// A failed read comes first: the line it cut short may look foreign, and the
// stream's pass tells the failure by its error indicator alike.
chunk_end chunk_end_of(const chunk_reader *r, int got) {
    if (r->failed)
        return chunk_read_failed;
    if (got < 0)
        return chunk_foreign_line;
    return r->text_ended ? chunk_ends_text : chunk_goes_on;
}

// ---- the order of joining ------------------------------------------------------

struct chunk_turns {
    std::atomic<int64_t> next; // the chunk whose turn it is
    std::atomic<bool> stopped;
    chunk_end stop; // the end of the chunk that stopped the pass
};

namespace {
struct turn_wait {
    chunk_turns *turns;
    int64_t k;
};
} // namespace

static bool turn_has_come(const void *context) {
    const turn_wait *w = static_cast<const turn_wait *>(context);
    return w->turns->next.load(std::memory_order_acquire) == w->k ||
           w->turns->stopped.load(std::memory_order_acquire);
}

// The turn comes soon as a rule: the chunks take about as long, and the
// workers take them in order.
int wait_for_turn(chunk_turns *turns, int64_t k) {
    turn_wait w = {turns, k};
    worker_wait(turn_has_come, &w);
    // The chunk before may have handed the turn on and stopped the pass.
    return turns->stopped.load(std::memory_order_acquire) ? 0 : 1;
}

int64_t chunk_in_turn(chunk_turns *turns) {
    return turns->next.load(std::memory_order_acquire);
}

int pass_stopped(chunk_turns *turns) {
    return turns->stopped.load(std::memory_order_acquire) ? 1 : 0;
}

void hand_on_turn(chunk_turns *turns, int64_t k, chunk_end end) {
    if (end != chunk_goes_on) {
        turns->stop = end;
        turns->stopped.store(true, std::memory_order_release);
    }
    turns->next.store(k + 1, std::memory_order_release);
    worker_wake();
}

// ---- running the workers ---------------------------------------------------------

namespace {
struct chunk_run {
    const chunk_plan *plan;
    int handle;
    int64_t chunk_count;
    std::atomic<int64_t> next_chunk; // the next chunk a worker takes
    chunk_turns turns;
    chunk_task *task;
    void *context;
};
} // namespace

// The workers take the chunks in order, each the next one left, so that a
// worker slowed down by the machine takes fewer.
static void work_on_chunks(void *context, int) {
    chunk_run *run = static_cast<chunk_run *>(context);
    chunk_reader r;
    // Set once, so that the bytes a matcher reads past a line are always the
    // file's or these; the zeros after the block are never written, and stop
    // every scan of it, as after a stream's buffer.
    std::memset(r.block, 0, sizeof r.block);
    std::memset(r.line, 0, sizeof r.line);
    for (;;) {
        int64_t k = run->next_chunk.fetch_add(1, std::memory_order_relaxed);
        if (k >= run->chunk_count || run->turns.stopped.load(std::memory_order_acquire))
            return;
        open_chunk(&r, stream_file_layer(), run->handle, run->plan, k, k == run->chunk_count - 1);
        run->task(run->context, &r, &run->turns, k);
    }
}

chunked_outcome outcome_of_chunk_end(chunk_end end) {
    switch (end) {
    case chunk_foreign_line:
        return chunked_foreign_line;
    case chunk_read_failed:
        return chunked_read_failed;
    case chunk_goes_on:
    case chunk_ends_text:
        break;
    }
    return chunked_read;
}

chunked_outcome run_chunks(const chunk_plan *plan, chunk_task *task, void *context) {
    const file_ops *files = stream_file_layer();
    if (files == nullptr || files->read_at == nullptr || plan->start < 0 || plan->workers < 1 ||
        plan->chunk_bytes < 1)
        return chunked_not_taken;
    int handle = files->open(plan->path, file_open_read);
    if (handle < 0)
        return chunked_not_taken;
    int64_t length = files->is_regular_file(handle) ? files->seek(handle, 0, 2) : -1;
    int64_t section = length > plan->start ? length - plan->start : 0;
    chunk_plan used = *plan;
    if (plan->most_chunks > 0 && section / plan->most_chunks + 1 > used.chunk_bytes)
        used.chunk_bytes = section / plan->most_chunks + 1;
    int64_t chunk_count = section / used.chunk_bytes + 1;
    // One chunk: the pass on the stream reads it just as well.
    if (length < 0 || chunk_count < 2) {
        files->close(handle);
        return chunked_not_taken;
    }
    chunk_run run;
    run.plan = &used;
    run.handle = handle;
    run.chunk_count = chunk_count;
    run.next_chunk.store(0);
    run.turns.next.store(0);
    run.turns.stopped.store(false);
    run.turns.stop = chunk_goes_on;
    run.task = task;
    run.context = context;
    if (chunk_count < used.workers)
        used.workers = static_cast<int>(chunk_count);
    int ran = run_workers(work_on_chunks, &run, used.workers);
    files->close(handle);
    if (ran != 0)
        return chunked_not_taken;
    return outcome_of_chunk_end(run.turns.stop);
}
