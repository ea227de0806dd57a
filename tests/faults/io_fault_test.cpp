// The real tovrek binary on a failing disk: fault_preload makes reads, writes
// or the close of one file fail after N bytes. Whatever fails, the run must
// end with status 255, print exactly one message, and leave the library as it
// was, or cut back to where this run began writing.
#include <fcntl.h>
#include <iconv.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "record_shapes.h"

#include "temp_dir.h"

extern char **environ;

namespace {

std::string cp932(const char *utf8) {
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert to CP932";
        return "";
    }
    std::string in(utf8);
    std::string out(in.size() * 2 + 8, '\0');
    char *inp = &in[0];
    char *outp = &out[0];
    size_t in_left = in.size(), out_left = out.size();
    if (iconv(cd, &inp, &in_left, &outp, &out_left) == static_cast<size_t>(-1))
        ADD_FAILURE() << "iconv failed on " << utf8;
    iconv_close(cd);
    out.resize(out.size() - out_left);
    return out;
}

// The messages as the error stream carries them: Shift-JIS text, the
// argument byte for byte, then ".", CR, LF.
std::string cannot_read_message(const std::string &layout) {
    return cp932("入力ファイルを読めません:") + layout + ".\r\n";
}
std::string cannot_write_message(const std::string &library) {
    return cp932("出力ファイルに書き込めません:") + library + ".\r\n";
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

void spill(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// ---- the fixture layout ---------------------------------------------------
// Big enough (about 76 KB) that each pass reads it in several blocks, even
// through a 64 KiB cache below the streams, so the second pass really reads
// the file again, and that the part is written in several blocks. Coordinates are chosen so that every difference is exact
// and the expected item lines can be written here without the number rules.

const int record_count = 2400;

std::string three_decimals(int thousandths) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%03d", thousandths / 1000, thousandths % 1000);
    return text;
}

// Record i sits at X = 100 + i + i%4/4, Y = 200 + 3i (the origin is (100, 200)).
int x_thousandths(int i) { return 1000 * i + 250 * (i % 4); }
int y_thousandths(int i) { return 3000 * i; }

std::string record_text(int i, bool for_library) {
    std::string x = three_decimals(x_thousandths(i) + (for_library ? 0 : 100000));
    std::string y = three_decimals(y_thousandths(i) + (for_library ? 0 : 200000));
    std::string x2 = three_decimals(x_thousandths(i) + 500 + (for_library ? 0 : 100000));
    std::string attribute = "w" + std::to_string(i % 7);
    // The kinds in turn, each field as its shape names it: a first X at x,
    // a later one at x2, every Y at y.
    const record_shape &shape = record_shapes[i % record_kind_count];
    std::string text = shape.tag;
    for (int j = 0; j < shape.coordinates; j++) {
        const std::string &value = shape.axes[j] == axis_y ? y : j == 0 ? x : x2;
        text += std::string(j > 0 ? "," : "") + shape.names[j] + "=" + value;
    }
    return text + "," + attribute;
}

const int preamble_lines = 60;

std::string layout_preamble() {
    std::string text = "[Board]\r\n";
    for (int i = 0; i < preamble_lines; i++)
        text += "Setting" + std::to_string(i) + "=some value here\r\n";
    return text + "[DrawItems]\r\n";
}

std::string layout_bytes(int records = record_count) {
    std::string text = layout_preamble() + "GROUP:U1\r\n";
    for (int i = 0; i < records; i++)
        text += record_text(i, false) + "\r\n";
    return text + "ENDGR:\r\n";
}

std::string part_bytes(const std::string &name, int records = record_count) {
    std::string text = "GROUP:" + name + "\r\n";
    for (int i = 0; i < records; i++)
        text += record_text(i, true) + "\r\n";
    return text + "ENDGR:\r\n";
}

// ---- the argument forms -----------------------------------------------------

enum form {
    two_arguments_existing, // layout library; the library already holds a part
    three_arguments_new,    // layout library name; no library yet
    append_existing,        // layout library name /A; a library padded with 0x1A
    append_new,             // layout library name /A; no library yet
};

const char *form_name(form f) {
    switch (f) {
    case two_arguments_existing: return "two_arguments_existing";
    case three_arguments_new: return "three_arguments_new";
    case append_existing: return "append_existing";
    case append_new: return "append_new";
    }
    return "?";
}

const char layout_argument[] = "board.pcb";
const char library_argument[] = "parts.lib";

// What an earlier run left: one part, and in the append case the 0x1A padding
// of a DOS editor up to the 128-byte record, which the append open cuts off.
const std::string old_library = "[Libraries]\r\nGROUP:OLD\r\nFLSH:X=1.000,Y=2.000,z\r\nENDGR:\r\n";

std::string library_before(form f) {
    if (f == append_existing)
        return old_library + std::string(128 - old_library.size() % 128, '\x1a');
    return old_library;
}

bool library_exists_before(form f) { return f == two_arguments_existing || f == append_existing; }
bool is_append(form f) { return f == append_existing || f == append_new; }

// The library's bytes when this run's writing begins: the append open has cut
// the end mark; the other forms empty the library right before the header.
std::string library_at_write_start(form f) {
    if (f == append_existing) return old_library;
    return "";
}

// The library's bytes after a run that failed before it wrote anything.
std::string library_untouched(form f) {
    if (f == append_existing) return old_library; // the append open cut the 0x1A
    if (f == two_arguments_existing) return old_library;
    return "";
}

std::string part_name(form f) {
    if (f == two_arguments_existing) return "parts";
    if (f == three_arguments_new) return "U7";
    return "R2";
}

std::string library_after_success(form f) {
    std::string head = is_append(f) ? library_at_write_start(f) : "[Libraries]\r\n";
    return head + part_bytes(part_name(f));
}

std::vector<std::string> arguments(form f, const std::string &library) {
    std::vector<std::string> words = {"tovrek", layout_argument, library};
    if (f == three_arguments_new) words.push_back("U7");
    if (is_append(f)) {
        words.push_back("R2");
        words.push_back("/A");
    }
    return words;
}

// ---- running the binary -----------------------------------------------------

struct outcome {
    int status;
    std::string out;
    std::string errors;
};

// closed_descriptor: a standard descriptor (0, 1 or 2) that the run starts without.
outcome run_tovrek(const std::string &dir, const std::vector<std::string> &words,
                   const std::vector<std::string> &fault_settings, int closed_descriptor = -1) {
    std::vector<std::string> env_text;
    for (char **e = environ; *e != nullptr; e++) {
        if (std::strncmp(*e, "TOVREK_FAULT_", 13) == 0 || std::strncmp(*e, "LD_PRELOAD=", 11) == 0 ||
            std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0)
            continue;
        env_text.push_back(*e);
    }
    for (const std::string &s : fault_settings) env_text.push_back(s);
    if (!fault_settings.empty()) {
        env_text.push_back(std::string("LD_PRELOAD=") + FAULT_PRELOAD_LIBRARY);
        // A sanitized tovrek wants its runtime first in the library list; the
        // preloaded library only passes calls on, so the order is harmless.
        const char *asan = getenv("ASAN_OPTIONS");
        env_text.push_back(std::string("ASAN_OPTIONS=verify_asan_link_order=0") +
                           (asan != nullptr ? std::string(":") + asan : ""));
    }
    std::vector<char *> envp;
    for (std::string &s : env_text) envp.push_back(&s[0]);
    envp.push_back(nullptr);
    std::vector<std::string> argv_text = words;
    std::vector<char *> argv;
    for (std::string &s : argv_text) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    std::string out_path = dir + "/stdout.bin", err_path = dir + "/stderr.bin";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (closed_descriptor != 1)
        posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (closed_descriptor != 2)
        posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (closed_descriptor >= 0) posix_spawn_file_actions_addclose(&actions, closed_descriptor);
    // The run's relative paths are taken in the temporary folder.
    std::string previous(4096, '\0');
    if (getcwd(&previous[0], previous.size()) == nullptr || chdir(dir.c_str()) != 0) {
        ADD_FAILURE() << "cannot enter " << dir;
        return {-1, "", ""};
    }
    pid_t pid;
    int spawned = posix_spawn(&pid, TOVREK_BINARY, &actions, nullptr, argv.data(), envp.data());
    if (chdir(previous.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << previous;
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << TOVREK_BINARY;
        return {-1, "", ""};
    }
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    outcome o;
    o.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1000 + WTERMSIG(wait_status);
    o.out = slurp(out_path);
    o.errors = slurp(err_path);
    return o;
}

// ---- the table ----------------------------------------------------------------

enum hurt_file { hurt_layout, hurt_library };

enum library_expectation {
    as_before_writing, // nothing of this run was written
    cut_to_write_start, // writing began and was taken back
};

struct fault_case {
    const char *name;
    hurt_file file;
    const char *op;
    const char *error_name;
    // Where the fault starts, in bytes of the file's traffic (all opens together).
    long long (*after)(form f);
    library_expectation library;
};

long long layout_size() { return static_cast<long long>(layout_bytes().size()); }
long long part_start(form f) { return is_append(f) ? 0 : 13; } // "[Libraries]\r\n"
long long written_total(form f) {
    return part_start(f) + static_cast<long long>(part_bytes(part_name(f)).size());
}

const fault_case fault_cases[] = {
    // The first read of the layout fails: the library is not yet written.
    {"read_fails_at_first_byte", hurt_layout, "read", "EIO",
     [](form) { return 0LL; }, as_before_writing},
    // Halfway through the first pass, which vets the section and finds the origin.
    {"read_fails_in_first_pass", hurt_layout, "read", "EIO",
     [](form) { return layout_size() / 2; }, as_before_writing},
    // The second pass reads the file again from its first byte; this fails
    // while it looks for the section again, before the header is written.
    {"read_fails_in_second_search", hurt_layout, "read", "EIO",
     [](form) { return layout_size() + 200; }, as_before_writing},
    // Halfway through the items of the second pass: part of the part is written.
    {"read_fails_among_second_pass_items", hurt_layout, "read", "EIO",
     [](form) { return layout_size() + static_cast<long long>(layout_preamble().size()) +
                       (layout_size() - static_cast<long long>(layout_preamble().size())) / 2; },
     cut_to_write_start},
    // The very first write to the library (the header, or the GROUP line when appending).
    {"write_fails_on_first_byte", hurt_library, "write", "ENOSPC",
     [](form) { return 0LL; }, cut_to_write_start},
    // The first block is taken short inside the header or GROUP line.
    {"write_short_inside_header", hurt_library, "write", "ENOSPC",
     [](form) { return 5LL; }, cut_to_write_start},
    {"write_fails_among_items", hurt_library, "write", "EIO",
     [](form f) { return written_total(f) / 2; }, cut_to_write_start},
    // Only the last block, written by the final flush, comes up short by its last byte.
    {"write_fails_on_final_flush", hurt_library, "write", "ENOSPC",
     [](form f) { return written_total(f) - 1; }, cut_to_write_start},
    {"close_fails", hurt_library, "close", "EIO",
     [](form) { return 0LL; }, cut_to_write_start},
};

struct table_row {
    const fault_case *fault;
    form f;
};

std::vector<table_row> all_rows() {
    std::vector<table_row> rows;
    for (const fault_case &c : fault_cases)
        for (form f : {two_arguments_existing, three_arguments_new, append_existing, append_new})
            rows.push_back({&c, f});
    return rows;
}

void PrintTo(const table_row &row, std::ostream *out) {
    *out << row.fault->name << " in the form " << form_name(row.f);
}

class io_fault : public ::testing::TestWithParam<table_row> {};

TEST_P(io_fault, fails_with_one_message_and_leaves_the_library_whole) {
    const table_row row = GetParam();
    temp_dir dir;
    spill(dir.file(layout_argument), layout_bytes());
    if (library_exists_before(row.f)) spill(dir.file(library_argument), library_before(row.f));

    std::string hurt = row.fault->file == hurt_layout ? layout_argument : library_argument;
    std::vector<std::string> settings = {
        "TOVREK_FAULT_PATH=" + dir.file(hurt),
        std::string("TOVREK_FAULT_OP=") + row.fault->op,
        "TOVREK_FAULT_AFTER=" + std::to_string(row.fault->after(row.f)),
        std::string("TOVREK_FAULT_ERRNO=") + row.fault->error_name,
    };
    outcome o = run_tovrek(dir.path, arguments(row.f, library_argument), settings);

    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.out, "");
    std::string message = row.fault->file == hurt_layout ? cannot_read_message(layout_argument)
                                                         : cannot_write_message(library_argument);
    EXPECT_EQ(o.errors, message);
    std::string expected = row.fault->library == as_before_writing ? library_untouched(row.f)
                                                                    : library_at_write_start(row.f);
    ASSERT_TRUE(exists(dir.file(library_argument)));
    EXPECT_EQ(slurp(dir.file(library_argument)), expected);
    EXPECT_EQ(slurp(dir.file(layout_argument)), layout_bytes()) << "the layout must never change";
}

INSTANTIATE_TEST_SUITE_P(table, io_fault, ::testing::ValuesIn(all_rows()),
                         [](const ::testing::TestParamInfo<table_row> &info) {
                             return std::string(info.param.fault->name) + "_" + form_name(info.param.f);
                         });

// The same runs without a fault: the fixture converts, and the fault library
// changes nothing while its path names another file.
class io_fault_baseline : public ::testing::TestWithParam<form> {};

TEST_P(io_fault_baseline, converts_without_a_fault) {
    form f = GetParam();
    for (bool preloaded : {false, true}) {
        temp_dir dir;
        spill(dir.file(layout_argument), layout_bytes());
        if (library_exists_before(f)) spill(dir.file(library_argument), library_before(f));
        std::vector<std::string> settings;
        if (preloaded)
            settings = {"TOVREK_FAULT_PATH=" + dir.file("other.bin"), "TOVREK_FAULT_OP=write",
                        "TOVREK_FAULT_AFTER=0"};
        outcome o = run_tovrek(dir.path, arguments(f, library_argument), settings);
        EXPECT_EQ(o.status, 0) << "preloaded " << preloaded;
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.errors, "");
        EXPECT_EQ(slurp(dir.file(library_argument)), library_after_success(f));
    }
}

INSTANTIATE_TEST_SUITE_P(table, io_fault_baseline,
                         ::testing::Values(two_arguments_existing, three_arguments_new,
                                           append_existing, append_new),
                         [](const ::testing::TestParamInfo<form> &info) {
                             return std::string(form_name(info.param));
                         });

// ---- the system calls of a run ----------------------------------------------

struct library_calls {
    long long writes, seeks, cuts;
    long long total() const { return writes + seeks + cuts; }
};

// The writes, seeks and cuts that one run makes on its library, counted by
// the preload; the library's bytes must be the usual ones all the same.
library_calls count_library_calls(form f, int records) {
    temp_dir dir;
    spill(dir.file(layout_argument), layout_bytes(records));
    if (library_exists_before(f)) spill(dir.file(library_argument), library_before(f));
    std::string counts_path = dir.file("counts.txt");
    outcome o = run_tovrek(dir.path, arguments(f, library_argument),
                           {"TOVREK_FAULT_PATH=" + dir.file(library_argument), "TOVREK_FAULT_OP=count",
                            "TOVREK_FAULT_COUNTS=" + counts_path});
    EXPECT_EQ(o.status, 0) << form_name(f);
    EXPECT_EQ(o.errors, "") << form_name(f);
    std::string head = is_append(f) ? library_at_write_start(f) : "[Libraries]\r\n";
    EXPECT_EQ(slurp(dir.file(library_argument)), head + part_bytes(part_name(f), records)) << form_name(f);
    library_calls calls = {-1, -1, -1};
    std::istringstream text(slurp(counts_path));
    std::string word;
    while (text >> word) {
        long long n = -1;
        text >> n;
        if (word == "write") calls.writes = n;
        if (word == "seek") calls.seeks = n;
        if (word == "cut") calls.cuts = n;
    }
    EXPECT_GE(calls.writes, 0) << "no count from the preload for " << form_name(f);
    return calls;
}

// Every write of an append handle lands at the end of the library, which the
// stream asks for before each 1024-byte transfer. Held alone by its lock, the
// library is written in blocks all the same: an append costs what a new
// library does, besides the fixed calls of the open's end search and cut.
TEST(system_calls, an_append_writes_its_part_in_as_few_calls_as_a_new_library) {
    const int records = 20000; // a part of about 600 KB: some 600 transfers
    const long long opening_calls = 16;
    library_calls fresh = count_library_calls(three_arguments_new, records);
    ASSERT_GT(fresh.writes, 0);
    for (form f : {append_existing, append_new}) {
        library_calls appended = count_library_calls(f, records);
        EXPECT_LE(appended.writes, fresh.writes + 1) << form_name(f);
        EXPECT_LE(appended.total(), fresh.total() + opening_calls)
            << form_name(f) << ": " << appended.writes << " writes, " << appended.seeks << " seeks, "
            << appended.cuts << " cuts against " << fresh.writes << ", " << fresh.seeks << ", "
            << fresh.cuts;
    }
}

// /dev/full takes nothing: every write fails with ENOSPC, in every form.
class full_device : public ::testing::TestWithParam<std::vector<std::string>> {};

std::string full_device_row_name(const ::testing::TestParamInfo<std::vector<std::string>> &info) {
    static const char *const names[] = {"two_arguments", "three_arguments", "append_upper",
                                        "append_lower"};
    return names[info.index];
}

TEST_P(full_device, reports_the_failed_write) {
    if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    temp_dir dir;
    spill(dir.file(layout_argument), layout_bytes());
    std::vector<std::string> words = {"tovrek", layout_argument, "/dev/full"};
    for (const std::string &w : GetParam()) words.push_back(w);
    outcome o = run_tovrek(dir.path, words, {});
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.errors, cannot_write_message("/dev/full"));
}

INSTANTIATE_TEST_SUITE_P(table, full_device,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"U7"},
                                           std::vector<std::string>{"R2", "/A"},
                                           std::vector<std::string>{"R2", "/a"}),
                         full_device_row_name);

// Started without one of its standard descriptors (a cron job, "2>&-"), the
// program must not let a file it opens take that descriptor's place: its
// message would then be written into the library.
struct closed_case {
    const char *name;
    int descriptor;
    bool layout_exists; // else the layout is missing: a failed run with a message
    int status;
};

void PrintTo(const closed_case &c, std::ostream *out) { *out << c.name; }

class closed_standard_descriptor : public ::testing::TestWithParam<closed_case> {};

TEST_P(closed_standard_descriptor, leaves_the_library_alone) {
    const closed_case &c = GetParam();
    temp_dir dir;
    if (c.layout_exists) spill(dir.file(layout_argument), layout_bytes());
    spill(dir.file(library_argument), old_library);
    outcome o = run_tovrek(dir.path, arguments(two_arguments_existing, library_argument), {}, c.descriptor);
    EXPECT_EQ(o.status, c.status);
    EXPECT_EQ(slurp(dir.file(library_argument)),
              c.layout_exists ? library_after_success(two_arguments_existing) : old_library);
    if (c.descriptor != 2) {
        EXPECT_EQ(o.errors, c.layout_exists ? "" : cp932("入力ファイルを開けません:") + layout_argument + ".\r\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    table, closed_standard_descriptor,
    ::testing::Values(closed_case{"errors_closed_layout_missing", 2, false, 255},
                      closed_case{"errors_closed_layout_converts", 2, true, 0},
                      closed_case{"output_closed_layout_missing", 1, false, 255},
                      closed_case{"output_closed_layout_converts", 1, true, 0},
                      closed_case{"input_closed_layout_missing", 0, false, 255},
                      closed_case{"input_closed_layout_converts", 0, true, 0}),
    [](const ::testing::TestParamInfo<closed_case> &info) { return std::string(info.param.name); });

} // namespace
