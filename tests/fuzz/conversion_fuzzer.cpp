// The whole conversion, in-process, over the in-memory file layer. The first
// bytes of the input choose the argument form, an existing library and an
// injected fault; the rest is the layout file. Every run is checked against
// what any run must do:
//   - the result is 0 or -1; nothing ever reaches standard output;
//   - a failed run printed exactly one message, a successful run none;
//   - on success the library holds the header (when due), one GROUP line,
//     exactly one item line per item record of the layout, in order and of
//     the record's kind, each matching its format, the ENDGR line, nothing else;
//   - on failure the library is as it was, or cut back to where the run
//     began writing (0 bytes for a new library, its length after the append
//     open in append mode).
// Which lines are item records comes from a small model of the DOS reading
// rules and the line rule, written here from their description.
//
// Input layout:
//   byte 0      form: 0 two arguments, 1 three, 2 append to an existing
//               library, 3 append to a missing one (modulo 4)
//   byte 1      length L of the existing library's bytes (two-argument and
//               existing-append forms)
//   byte 2      fault (modulo 8): 3 a read of the layout that would take
//               the bytes read through all its opens together past N fails,
//               and every later one, so a fault can strike the second pass
//               alone; 4 a read
//               of the layout that would deliver byte N of the file fails;
//               5 the library takes no byte beyond N; 6 the library's close
//               fails; anything else none
//   bytes 3-4   N (little endian)
//   then L bytes of the existing library, then the layout.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "memory_files.h"
#include "messages.h"
#include "run.h"
#include "stream.h"

namespace {

const char layout_path[] = "board.pcb";
const char library_path[] = "parts.lib";

[[noreturn]] void fail(const char *what, const std::string &detail = "") {
    std::fprintf(stderr, "conversion_fuzzer: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// ---- the model of reading ------------------------------------------------------
// Bytes come from the file in blocks of 1024 from its first byte. CR is dropped;
// an end mark sets the end-of-file indicator and yields no byte, but the rest
// of the block already read is still delivered; once the block is used up
// nothing more is read.
struct model_reader {
    const std::string &bytes;
    size_t position = 0;
    size_t block_end = 0;
    bool at_end = false;

    explicit model_reader(const std::string &b) : bytes(b) {}

    int next() {
        for (;;) {
            if (position == block_end) {
                if (at_end || position >= bytes.size()) {
                    at_end = true;
                    return -1;
                }
                block_end = std::min(bytes.size(), position + 1024);
            }
            unsigned char c = static_cast<unsigned char>(bytes[position++]);
            if (c == '\r') continue;
            if (c == 0x1a) {
                at_end = true;
                return -1;
            }
            return c;
        }
    }

    // The line rule: up to 1023 bytes or through a LF; the text ends at the
    // first NUL and loses a final LF. false when not one byte came.
    bool line(std::string &text) {
        std::string stored;
        while (stored.size() < 1023) {
            int c = next();
            if (c < 0) break;
            stored += static_cast<char>(c);
            if (c == '\n') break;
        }
        if (stored.empty()) return false;
        text = stored.substr(0, stored.find('\0'));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return true;
    }
};

enum layout_verdict { layout_converts, layout_refused };

bool starts_with(const std::string &text, const char *tag) {
    return text.compare(0, std::strlen(tag), tag) == 0;
}

// The verdict and, for a layout that converts, the tag of each item record.
layout_verdict model_layout(const std::string &bytes, std::vector<std::string> &items) {
    model_reader r(bytes);
    std::string text;
    for (;;) {
        if (!r.line(text)) return layout_refused;
        if (starts_with(text, "[DrawItems]")) break;
    }
    while (r.line(text)) {
        if (starts_with(text, "GROUP:") || starts_with(text, "ENDGR:")) continue;
        if (starts_with(text, "FLSH:") || starts_with(text, "LAND:") || starts_with(text, "LINE:")) {
            items.push_back(text.substr(0, 5));
            continue;
        }
        return layout_refused;
    }
    return layout_converts;
}

// The append open cuts at the first end mark among the last 128 bytes.
std::string cut_at_logical_end(const std::string &bytes) {
    size_t from = bytes.size() > 128 ? bytes.size() - 128 : 0;
    size_t mark = bytes.find('\x1a', from);
    return mark == std::string::npos ? bytes : bytes.substr(0, mark);
}

// ---- the formats ----------------------------------------------------------------

// [0-9]+\.[0-9]{3}, without a sign: no difference from the origin is negative.
bool take_coordinate(const std::string &s, size_t &at) {
    size_t start = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') at++;
    if (at == start || at >= s.size() || s[at] != '.') return false;
    at++;
    for (int i = 0; i < 3; i++, at++)
        if (at >= s.size() || s[at] < '0' || s[at] > '9') return false;
    return true;
}

bool take_text(const std::string &s, size_t &at, const char *fixed) {
    size_t n = std::strlen(fixed);
    if (s.compare(at, n, fixed) != 0) return false;
    at += n;
    return true;
}

bool is_grammar_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool item_line_matches(const std::string &line, const std::string &tag) {
    static const char *const point_fields[] = {"X=", ",Y="};
    static const char *const segment_fields[] = {"XS=", ",YS=", ",XE=", ",YE="};
    size_t at = 0;
    if (!take_text(line, at, tag.c_str())) return false;
    bool segment = tag == "LINE:";
    const char *const *fields = segment ? segment_fields : point_fields;
    for (int i = 0; i < (segment ? 4 : 2); i++)
        if (!take_text(line, at, fields[i]) || !take_coordinate(line, at)) return false;
    if (!take_text(line, at, ",")) return false;
    // The attribute word: any bytes but whitespace, NUL and the end mark (maybe none).
    for (; at < line.size(); at++) {
        unsigned char c = static_cast<unsigned char>(line[at]);
        if (is_grammar_space(c) || c == 0 || c == 0x1a) return false;
    }
    return true;
}

std::string dos_message(const char *format, const char *argument) {
    std::string out;
    for (const char *p = format; *p != '\0'; p++) {
        if (p[0] == '%' && p[1] == 's') {
            out += argument;
            p++;
        } else if (*p == '\n') {
            out += "\r\n";
        } else {
            out += *p;
        }
    }
    return out;
}

void check_part(const std::string &library, const std::string &head, const std::string &name,
                const std::vector<std::string> &items) {
    if (library.compare(0, head.size(), head) != 0) fail("the library lost what came before the part", library);
    std::string rest = library.substr(head.size());
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < rest.size()) {
        size_t end = rest.find("\r\n", at);
        if (end == std::string::npos) fail("the part ends without CR LF", rest);
        lines.push_back(rest.substr(at, end - at));
        at = end + 2;
    }
    if (lines.size() != items.size() + 2) fail("not one item line per item record", rest);
    if (lines.front() != "GROUP:" + name) fail("wrong GROUP line", lines.front());
    if (lines.back() != "ENDGR:") fail("wrong last line", lines.back());
    for (size_t i = 0; i < items.size(); i++)
        if (!item_line_matches(lines[i + 1], items[i])) fail("an item line out of format", lines[i + 1]);
}

enum form { two_arguments, three_arguments, append_existing, append_missing };
enum fault { no_fault, read_fault, write_fault, close_fault };

fault fault_of(uint8_t byte) {
    switch (byte % 8) {
    case 3:
    case 4: return read_fault;
    case 5: return write_fault;
    case 6: return getenv("TOVREK_FUZZ_NO_CLOSE_FAULT") ? no_fault : close_fault;
    default: return no_fault;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 5) return 0;
    form f = static_cast<form>(data[0] % 4);
    size_t library_length = data[1];
    fault hurt = fault_of(data[2]);
    int64_t fault_at = data[3] | (data[4] << 8);
    const char *rest = reinterpret_cast<const char *>(data + 5);
    size_t rest_size = size - 5;
    if (library_length > rest_size) library_length = rest_size;
    bool library_exists = f == two_arguments || f == append_existing;
    std::string old_library = library_exists ? std::string(rest, library_length) : "";
    std::string layout(rest + (library_exists ? library_length : 0),
                       rest_size - (library_exists ? library_length : 0));

    memory_streams_reset();
    memory_file_put(layout_path, layout);
    if (library_exists) memory_file_put(library_path, old_library);
    if (data[2] % 8 == 3) memory_file_fail_reads_after_traffic(layout_path, fault_at);
    if (data[2] % 8 == 4) memory_file_fail_read_after(layout_path, fault_at);
    if (hurt == write_fault) memory_file_short_write_after(library_path, fault_at);
    if (hurt == close_fault) memory_file_fail_close(library_path);

    std::vector<const char *> words = {"tovrek", layout_path, library_path};
    if (f == three_arguments) words.push_back("U1");
    if (f == append_existing || f == append_missing) {
        words.push_back("R2");
        words.push_back("/A");
    }
    words.push_back(nullptr);
    int result = run(static_cast<int>(words.size()) - 1, const_cast<char **>(words.data()));
    stream_finish();

    std::string errors = memory_file_get(memory_stderr);
    std::string library = memory_file_get(library_path);
    if (!memory_file_get(memory_stdout).empty()) fail("something reached standard output");
    if (memory_file_get(layout_path) != layout) fail("the layout changed");
    if (memory_file_exists((std::string(library_path) + "-tovrek-journal").c_str()))
        fail("the append's journal outlived the run");

    std::vector<std::string> items;
    layout_verdict verdict = model_layout(layout, items);
    bool append = f == append_existing || f == append_missing;
    std::string write_start = append ? cut_at_logical_end(old_library) : "";
    std::string bad_format = dos_message(message_bad_format.shift_jis, "");
    std::string cannot_read = dos_message(message_cannot_read_input.shift_jis, layout_path);
    std::string cannot_write = dos_message(message_cannot_write_output.shift_jis, library_path);

    if (result == 0) {
        if (!errors.empty()) fail("a successful run printed", errors);
        if (verdict != layout_converts) fail("a refused layout converted");
        check_part(library, append ? write_start : "[Libraries]\r\n",
                   f == two_arguments ? "parts" : f == three_arguments ? "U1" : "R2", items);
        if (hurt == close_fault) fail("a failed close went unreported");
        if (memory_file_read_failed(layout_path)) fail("a failed read went unreported");
        return 0;
    }
    if (result != -1) fail("the result is neither 0 nor -1");

    // Which messages this failure may print: a refused layout is refused
    // before anything is written; a fault can only make a convertible one fail.
    bool refused = verdict == layout_refused;
    bool allowed_message = errors == bad_format ? refused
                         : errors == cannot_read ? hurt == read_fault
                         : errors == cannot_write ? (hurt == write_fault || hurt == close_fault) && !refused
                         : false;
    if (!allowed_message) fail("not exactly one fitting message", errors);
    if (hurt == no_fault && !refused) fail("a convertible layout failed without a fault");

    // The library: as it was (the append open has cut it at its logical end),
    // or back at the length it had when this run's writing began.
    std::string untouched = append ? write_start : old_library;
    if (library != untouched && library != write_start) fail("the failed run left part of its part", library);
    if (hurt == no_fault && library != untouched) fail("a refused layout changed the library", library);
    if (!memory_file_exists(library_path)) fail("the library vanished");
    return 0;
}
