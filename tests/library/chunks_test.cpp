// The passes in chunks against the passes on the stream. Both read the same
// layout, with chunks from one byte to larger than the section and one to
// four workers; the chunked ones must come to the same outcome, the same
// origin to the bit and the same library bytes. The layouts hold what moves a
// chunk's edge or what a chunk must take from the one before it: records
// that leave fields unmatched, zeros of both signs as minimums, lines of
// several pieces longer than a chunk, the section's first line cut from the
// "[DrawItems]" piece, lone CRs, NULs, group markers, the end mark, a last
// line without its LF, and now and then a foreign line.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "layout.h"
#include "layout_fixture.h"
#include "library.h"
#include "memory_files.h"
#include "stream.h"
#include "temp_dir.h"

namespace {

std::string signed_coordinate(std::mt19937 &random) {
    switch (random() % 12) {
    case 0:
        return "-0";
    case 1:
        return "0";
    case 2:
        return "-" + coordinate(random);
    case 3:
        return "0.000";
    }
    return coordinate(random);
}

// A record whose fields stop early: the rest keep the values of the latest
// earlier record of the kind.
std::string partial_record(std::mt19937 &random) {
    static const char *const starts[] = {"FLSH:X=", "LAND:X=", "LINE:XS="};
    static const char *const names[] = {",Y=", ",XE=", ",YE="};
    int kind = static_cast<int>(random() % 3);
    std::string record = starts[kind];
    if (random() % 4 == 0)
        return record;
    record += signed_coordinate(random);
    int more = static_cast<int>(random() % (kind == 2 ? 4 : 2));
    for (int i = 0; i < more; i++)
        record += (kind == 2 ? (i == 0 ? ",YS=" : names[i]) : names[0]) + signed_coordinate(random);
    if (random() % 2)
        record += ",";
    return record;
}

std::string zero_record(std::mt19937 &random) {
    return "LINE:XS=" + signed_coordinate(random) + ",YS=" + signed_coordinate(random) +
           ",XE=" + signed_coordinate(random) + ",YE=" + signed_coordinate(random) + ",z";
}

// A line of several pieces, each an item record of its own: a record padded
// in its word to exactly 1023 stored bytes, then the next one.
std::string line_of_pieces(std::mt19937 &random) {
    std::string line;
    int pieces = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < pieces; i++) {
        std::string record = usual_record(random);
        record.append(line_buffer_size - 1 - record.size(), 'p');
        line += record;
    }
    return line + usual_record(random);
}

std::string item_line(std::mt19937 &random) {
    unsigned choice = random() % 60;
    if (choice < 30)
        return usual_record(random);
    if (choice < 36)
        return partial_record(random);
    if (choice < 40)
        return zero_record(random);
    if (choice < 42)
        return "GROUP:" + coordinate(random);
    if (choice < 43)
        return "ENDGR:";
    if (choice < 45)
        return long_line(random);
    if (choice < 46)
        return line_of_pieces(random);
    if (choice < 48)
        return usual_record(random) + std::string(1, '\0') + "after a NUL";
    if (choice < 50) // a control byte in the word: the long way
        return usual_record(random) + "\x01w";
    return usual_record(random);
}

std::string chunk_layout(std::mt19937 &random, size_t size, bool spoiled) {
    std::string bytes = "[Board]\r\nName=chunks\r\n";
    if (random() % 6 == 0) // the section begins after the first piece of a line
        bytes += "[DrawItems]" + std::string(line_buffer_size - 1 - 11, 'd') + usual_record(random) + "\r\n";
    else
        bytes += "[DrawItems]\r\n";
    while (bytes.size() < size) {
        std::string end = random() % 10 == 0 ? line_end(random) : "\r\n";
        bytes += item_line(random) + end;
        if (spoiled && random() % 400 == 0)
            bytes += "FOREIGN\r\n";
    }
    switch (random() % 7) {
    case 0:
        bytes.pop_back(); // a last line without its LF, or its CR cut from it
        break;
    case 1:
        bytes += "\x1a" + usual_record(random) + "\r\n"; // after the end mark
        break;
    case 2: // the end mark inside the section
        bytes.insert(bytes.size() / 2 + random() % (bytes.size() / 2), "\x1a");
        break;
    case 3: { // the end mark in place of a line end: the text goes on to the end of its read
        size_t end = bytes.find("\r\n", bytes.size() / 2 + random() % (bytes.size() / 2));
        if (end != std::string::npos)
            bytes.replace(end, 2, "\x1a");
        break;
    }
    }
    return bytes;
}

struct pass_outcomes {
    chunked_outcome first;
    uint32_t x_bits = 0;
    uint32_t y_bits = 0;
    chunked_outcome second = chunked_not_taken;
    std::string library;
    int library_error = 0;
};

uint32_t bits_of(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

chunked_outcome outcome_on_stream(stream *layout, int result) {
    if (stream_error(layout))
        return chunked_read_failed;
    return result == 0 ? chunked_read : chunked_foreign_line;
}

// Both passes, on the stream (plan == nullptr) or in chunks, into a new
// library file lib_path. The layout is at layout_path, on the file layer set up.
pass_outcomes run_passes(const char *layout_path, const char *lib_path, const chunk_plan *plan) {
    pass_outcomes o;
    stream *layout = stream_open(layout_path, "r");
    EXPECT_NE(layout, nullptr);
    if (seek_draw_items(layout) != 0) { // a failed read before the section
        o.first = outcome_on_stream(layout, -1);
        stream_close(layout);
        return o;
    }
    origin at = {};
    chunk_plan p = {};
    if (plan != nullptr) {
        p = *plan;
        p.path = layout_path;
        p.start = stream_tell(layout);
        o.first = find_origin_in_chunks(&p, &at);
    } else {
        o.first = outcome_on_stream(layout, find_origin(layout, &at));
    }
    if (o.first == chunked_read) {
        o.x_bits = bits_of(at.x);
        o.y_bits = bits_of(at.y);
        stream_rewind(layout);
        EXPECT_EQ(seek_draw_items(layout), 0);
        stream *library = stream_open(lib_path, "w");
        EXPECT_NE(library, nullptr);
        if (plan != nullptr) {
            p.start = stream_tell(layout);
            o.second = write_part_items_in_chunks(&p, library, &at);
        } else {
            o.second = outcome_on_stream(layout, write_part_items(layout, library, &at));
        }
        o.library_error = stream_error(library);
        stream_close(library);
    }
    stream_close(layout);
    return o;
}

void expect_same(const pass_outcomes &chunked, const pass_outcomes &plain, const std::string &library,
                 const std::string &plain_library) {
    ASSERT_EQ(chunked.first, plain.first);
    EXPECT_EQ(chunked.x_bits, plain.x_bits);
    EXPECT_EQ(chunked.y_bits, plain.y_bits);
    EXPECT_EQ(chunked.second, plain.second);
    EXPECT_EQ(chunked.library_error, plain.library_error);
    ASSERT_EQ(library.size(), plain_library.size());
    EXPECT_TRUE(library == plain_library) << "first difference at byte "
                                          << std::mismatch(library.begin(), library.end(), plain_library.begin())
                                                     .first -
                                                 library.begin();
}

chunk_plan random_plan(std::mt19937 &random) {
    static const int64_t sizes[] = {1, 2, 7, 40, 100, 333, 1024, 3000, 9000, 100000};
    chunk_plan plan = {};
    plan.chunk_bytes = sizes[random() % (sizeof sizes / sizeof sizes[0])];
    plan.most_chunks = random() % 4 == 0 ? 1 + random() % 5 : 0;
    plan.workers = 1 + static_cast<int>(random() % 4);
    return plan;
}

TEST(passes_in_chunks, equal_the_passes_on_the_stream_on_random_layouts) {
    std::mt19937 random(20261220);
    for (int round = 0; round < 400; round++) {
        std::string bytes = chunk_layout(random, 200 + random() % 30000, round % 4 == 3);
        memory_streams_reset();
        memory_file_put("layout.pcb", bytes);
        pass_outcomes plain = run_passes("layout.pcb", "plain.lib", nullptr);
        std::string plain_library = memory_file_get("plain.lib");
        for (int plan_round = 0; plan_round < 3; plan_round++) {
            chunk_plan plan = random_plan(random);
            SCOPED_TRACE(::testing::Message() << "round " << round << ", chunks of " << plan.chunk_bytes
                                              << " (at most " << plan.most_chunks << "), " << plan.workers
                                              << " workers");
            pass_outcomes chunked = run_passes("layout.pcb", "chunked.lib", &plan);
            if (chunked.first == chunked_not_taken) { // one chunk: nothing done
                EXPECT_TRUE(plan.most_chunks == 1 ||
                            static_cast<int64_t>(bytes.size()) <= plan.chunk_bytes + 2 * line_buffer_size);
                continue;
            }
            expect_same(chunked, plain, memory_file_get("chunked.lib"), plain_library);
            if (HasFatalFailure())
                return;
        }
    }
}

// The same over the POSIX file layer, whose read_at is pread on a real file.
TEST(passes_in_chunks, equal_the_passes_on_the_stream_over_real_files) {
    temp_dir dir;
    std::mt19937 random(7);
    stream_setup(&posix_file_ops);
    for (int round = 0; round < 12; round++) {
        write_whole(dir.file("layout.pcb"), chunk_layout(random, 50000 + random() % 200000, round % 4 == 3));
        std::string layout = dir.file("layout.pcb");
        pass_outcomes plain = run_passes(layout.c_str(), dir.file("plain.lib").c_str(), nullptr);
        chunk_plan plan = {};
        plan.chunk_bytes = 1000 + random() % 5000;
        plan.workers = 3;
        SCOPED_TRACE(round);
        pass_outcomes chunked = run_passes(layout.c_str(), dir.file("chunked.lib").c_str(), &plan);
        expect_same(chunked, plain, read_whole(dir.file("chunked.lib")), read_whole(dir.file("plain.lib")));
        if (HasFatalFailure())
            return;
    }
    memory_streams_reset();
}

// Layouts where the first records of a kind leave fields unmatched in a chunk
// far from the start, so that what they keep comes from chunks before them,
// or from no record at all (the empty text's 0, which can be the minimum).
TEST(passes_in_chunks, take_unmatched_fields_from_the_chunks_before) {
    const char *const layouts[] = {
        // no earlier LAND: its Y is the empty text's 0, the smallest Y
        "FLSH:X=5,Y=6,a\r\nFLSH:X=7,Y=8,b\r\nLAND:X=9\r\nFLSH:X=5,Y=6,c\r\n",
        // the earlier LINE's YE and word carry on into a later chunk
        "LINE:XS=1,YS=2,XE=3,YE=-4.5,w\r\nFLSH:X=5,Y=6,a\r\nFLSH:X=5,Y=6,a\r\nLINE:XS=8,YS=9\r\n",
        // -0 first, then the carried +0: the first one stays the minimum
        "LAND:X=-0,Y=-0,q\r\nFLSH:X=1,Y=1,a\r\nFLSH:X=1,Y=1,a\r\nFLSH:X=\r\nLAND:X=\r\n",
        // a word longer than a chunk, carried by a record that has none
        "FLSH:X=1,Y=2,averylongwordaverylongwordaverylongword\r\nLAND:X=3,Y=4,l\r\nFLSH:X=5,Y=6\r\n",
    };
    for (const char *section : layouts) {
        std::string bytes = std::string("[DrawItems]\r\n") + section;
        memory_streams_reset();
        memory_file_put("layout.pcb", bytes);
        pass_outcomes plain = run_passes("layout.pcb", "plain.lib", nullptr);
        std::string plain_library = memory_file_get("plain.lib");
        int64_t length = static_cast<int64_t>(bytes.size()) - 13; // two chunks at least
        for (int64_t chunk = 1; chunk <= length; chunk++) {
            for (int workers = 1; workers <= 4; workers++) {
                chunk_plan plan = {nullptr, 0, chunk, 0, workers};
                SCOPED_TRACE(::testing::Message() << section << " in chunks of " << chunk << ", " << workers);
                pass_outcomes chunked = run_passes("layout.pcb", "chunked.lib", &plan);
                expect_same(chunked, plain, memory_file_get("chunked.lib"), plain_library);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// The end mark where the text goes on after it: the stream still delivers
// the rest of the 1024 bytes it read with the mark, and a chunk must follow
// it there, past its own end, while the chunks after it are not joined. At a
// line's start the mark ends the section at once.
TEST(passes_in_chunks, end_where_the_stream_ends_after_an_end_mark) {
    std::string records = "[DrawItems]\r\n";
    for (int i = 0; records.size() < 3000; i++)
        records += "FLSH:X=" + std::to_string(100 + i) + ",Y=" + std::to_string(900 - i) + ",a\r\n";
    std::mt19937 random(3);
    for (int round = 0; round < 12; round++) {
        std::string bytes = records;
        // The last rounds: just after a read's start, so that the rest of
        // that read lies beyond what the chunk has read when it meets it.
        size_t at = bytes.find("FLSH:", round < 8 ? 300 + random() % 2000 : 1025 + 40 * (round - 8));
        if (round % 2 == 0)
            bytes.insert(at, "\x1a"); // at a line's start
        else
            bytes.replace(at - 2, 2, "\x1a"); // in place of a CR LF: the next record follows it
        memory_streams_reset();
        memory_file_put("layout.pcb", bytes);
        pass_outcomes plain = run_passes("layout.pcb", "plain.lib", nullptr);
        std::string plain_library = memory_file_get("plain.lib");
        for (int64_t chunk : {1, 5, 17, 40, 41, 64, 100, 333, 1000}) {
            for (int workers = 1; workers <= 4; workers++) {
                chunk_plan plan = {nullptr, 0, chunk, 0, workers};
                SCOPED_TRACE(::testing::Message() << "mark at " << at << ", chunks of " << chunk << ", " << workers);
                pass_outcomes chunked = run_passes("layout.pcb", "chunked.lib", &plan);
                expect_same(chunked, plain, memory_file_get("chunked.lib"), plain_library);
                if (HasFatalFailure())
                    return;
            }
        }
    }
}

// A failed read inside a section that nothing else ends: both passes in
// chunks tell it, as the passes on the stream do.
TEST(passes_in_chunks, tell_a_failed_read) {
    std::mt19937 random(99);
    for (int round = 0; round < 40; round++) {
        std::string bytes = "[DrawItems]\r\n";
        while (bytes.size() < 20000 + 500 * static_cast<size_t>(round))
            bytes += usual_record(random) + "\r\n";
        memory_streams_reset();
        memory_file_put("layout.pcb", bytes);
        memory_file_fail_read_after("layout.pcb", 13 + static_cast<int64_t>(random() % (bytes.size() - 13)));
        pass_outcomes plain = run_passes("layout.pcb", "plain.lib", nullptr);
        chunk_plan plan = {nullptr, 0, 500 + static_cast<int64_t>(random() % 3000), 0, 3};
        pass_outcomes chunked = run_passes("layout.pcb", "chunked.lib", &plan);
        SCOPED_TRACE(round);
        EXPECT_EQ(plain.first, chunked_read_failed);
        EXPECT_EQ(chunked.first, chunked_read_failed);
    }
}

// Where a foreign line or the end mark stops the pass near a failure, the
// chunks may read more or less around it than the stream's 1024-byte reads:
// a failure the chunks tell sends the driver back to the stream; otherwise
// the chunks came to what the stream's pass comes to, or stopped where it
// would have, had its read not reached the failure.
TEST(passes_in_chunks, stop_before_a_failed_read_as_the_stream_does) {
    std::mt19937 random(98);
    for (int round = 0; round < 80; round++) {
        std::string bytes = chunk_layout(random, 5000 + random() % 20000, true);
        memory_streams_reset();
        memory_file_put("layout.pcb", bytes);
        memory_file_fail_read_after("layout.pcb", static_cast<int64_t>(random() % bytes.size()));
        pass_outcomes plain = run_passes("layout.pcb", "plain.lib", nullptr);
        chunk_plan plan = {nullptr, 0, 200 + static_cast<int64_t>(random() % 3000), 0, 3};
        pass_outcomes chunked = run_passes("layout.pcb", "chunked.lib", &plan);
        SCOPED_TRACE(round);
        if (chunked.first == chunked_read_failed || chunked.first == chunked_not_taken)
            continue;
        if (plain.first == chunked_read_failed) {
            EXPECT_NE(chunked.first, chunked_read) << "read to the end where the stream met the failure";
            continue;
        }
        EXPECT_EQ(chunked.first, plain.first);
        EXPECT_EQ(chunked.x_bits, plain.x_bits);
        EXPECT_EQ(chunked.y_bits, plain.y_bits);
    }
}

// The second pass's lines are written by whichever worker's chunk is next;
// a library that refuses bytes shows it in its error indicator, as on the
// stream, and the bytes it took are the same.
TEST(passes_in_chunks, leave_a_failed_write_in_the_library_stream) {
    std::mt19937 random(5);
    std::string bytes = chunk_layout(random, 40000, false);
    for (int64_t limit : {0, 1, 1023, 1024, 5000, 30000}) {
        memory_streams_reset();
        memory_file_put("layout.pcb", bytes);
        memory_file_short_write_after("plain.lib", limit);
        memory_file_short_write_after("chunked.lib", limit);
        pass_outcomes plain = run_passes("layout.pcb", "plain.lib", nullptr);
        chunk_plan plan = {nullptr, 0, 2000, 0, 3};
        pass_outcomes chunked = run_passes("layout.pcb", "chunked.lib", &plan);
        SCOPED_TRACE(limit);
        expect_same(chunked, plain, memory_file_get("chunked.lib"), memory_file_get("plain.lib"));
    }
}

// A layer without positioned reads, or a layout that is no regular file:
// nothing is done, and the passes on the stream remain.
TEST(passes_in_chunks, are_not_taken_without_positioned_reads_or_a_regular_file) {
    memory_streams_reset();
    std::string bytes = "[DrawItems]\r\n";
    while (bytes.size() < 5000)
        bytes += "FLSH:X=1,Y=2,a\r\n";
    memory_file_put("layout.pcb", bytes);
    chunk_plan plan = {"layout.pcb", 13, 100, 0, 2};
    origin at = {};
    file_ops no_read_at = memory_file_ops;
    no_read_at.read_at = nullptr;
    stream_setup(&no_read_at);
    EXPECT_EQ(find_origin_in_chunks(&plan, &at), chunked_not_taken);
    memory_streams_reset();
    memory_file_put("layout.pcb", bytes);
    memory_file_make_char_device("layout.pcb");
    EXPECT_EQ(find_origin_in_chunks(&plan, &at), chunked_not_taken);
    plan.chunk_bytes = 100000; // one chunk
    memory_streams_reset();
    memory_file_put("layout.pcb", bytes);
    EXPECT_EQ(find_origin_in_chunks(&plan, &at), chunked_not_taken);
}

} // namespace
