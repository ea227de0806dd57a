// Journals planted beside a library, over the in-memory file layer: a
// journal a stopped run really left, with bytes of the input written over
// it (and its check summed again, so that the reading goes past the sum),
// or a journal of the input's bytes alone. The next run's open must:
//   - succeed or fail (0 or -1), never crash, hang or overflow;
//   - when it fails, leave the library and whatever stands at the journal's
//     name exactly as they were;
//   - when it succeeds, leave no journal, and a library that is the old one
//     or the old one cut somewhere and given some bytes back, where the
//     bytes taken away never held a whole part (no ENDGR line).
//
// Input layout:
//   byte 0      bit 0: the next run appends (else a new library)
//               bit 1: the check line is summed again after the change
//               bit 2: the journal is the rest of the input alone
//               bits 3-4: the stopped run: 0 an append in its part, 1 an
//               append right after its first line, 2 an append whose part
//               was whole, 3 a new library in its part
//               bit 5: the library is cut to byte 1's length before the
//               next run; bit 6: a byte of it at that length is changed
//   byte 1      a length in the library
//   bytes 2-3   where the input's bytes go over the journal (little endian)
//   then the bytes written over the journal, or the journal itself.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "library.h"
#include "memory_files.h"
#include "stream.h"

namespace {

const char library_path[] = "parts.lib";
const char journal_path[] = "parts.lib-tovrek-journal";
const std::string old_parts = "[Libraries]\r\nGROUP:OLD\r\nFLSH:X=1.000,Y=2.000,z\r\nENDGR:\r\n";
const std::string old_library = old_parts + std::string(128 - old_parts.size(), '\x1a');

[[noreturn]] void fail(const char *what, const std::string &detail = "") {
    std::fprintf(stderr, "journal_fuzzer: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The journal's check, as a writer that means its bytes to be read would
// sum them: FNV-1a over every byte before the check line.
std::string with_check(const std::string &text) {
    uint64_t sum = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        sum ^= c;
        sum *= 0x100000001b3ull;
    }
    char line[32];
    std::snprintf(line, sizeof line, "check %016" PRIx64 "\n", sum);
    return text + line;
}

std::string without_check(const std::string &journal) {
    size_t at = journal.rfind("check ");
    return at == std::string::npos ? journal : journal.substr(0, at);
}

struct left_files {
    std::string library;
    std::string journal;
};

// A run stopped at the moment the input chose.
left_files stopped_run(int moment) {
    memory_streams_reset();
    memory_file_put(library_path, old_library);
    library_file library;
    bool append = moment != 3;
    if (library_open(&library, library_path, append, nullptr) != 0 || library_find_end(&library) != 0 ||
        library_begin(&library, "N") != 0)
        fail("the stopped run could not begin");
    if (moment != 1)
        for (int i = 0; i < 40; i++)
            stream_print(library.file, "FLSH:X=%d.000,Y=0.000,a\n", i);
    if (moment == 2)
        stream_print(library.file, "ENDGR:\n");
    stream_flush(library.file);
    return {memory_file_get(library_path), memory_file_get(journal_path)};
}

void check_next_open(const std::string &library_before, const std::string &journal, bool append) {
    memory_streams_reset();
    memory_file_put(library_path, library_before);
    memory_file_put(journal_path, journal);
    library_file library;
    int opened = library_open(&library, library_path, append, nullptr);
    std::string library_after = memory_file_get(library_path);
    if (opened == -1) {
        if (library_after != library_before)
            fail("a refused journal changed the library");
        if (!memory_file_exists(journal_path) || memory_file_get(journal_path) != journal)
            fail("a refused journal was changed or removed");
        return;
    }
    if (opened != 0)
        fail("the open gave neither 0 nor -1");
    if (memory_file_exists(journal_path))
        fail("the journal outlived a successful open");
    size_t same = 0;
    while (same < library_before.size() && same < library_after.size() && library_before[same] == library_after[same])
        same++;
    if (library_before.find("ENDGR:\r\n", same) != std::string::npos &&
        library_before.substr(same) != library_after.substr(same))
        fail("a rollback took away a whole part", library_before.substr(same));
    library_abandon(&library);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4)
        return 0;
    const unsigned flags = data[0];
    const size_t length = data[1];
    const size_t offset = data[2] | static_cast<size_t>(data[3]) << 8;
    const std::string input(reinterpret_cast<const char *>(data + 4), size - 4);

    left_files left = stopped_run(static_cast<int>(flags >> 3 & 3));
    std::string journal = flags & 4 ? input : left.journal;
    if (!(flags & 4)) {
        if (offset < journal.size())
            journal.replace(offset, std::min(input.size(), journal.size() - offset), input);
        else
            journal += input;
    }
    if (flags & 2)
        journal = with_check(without_check(journal));
    std::string library = left.library;
    if (flags & 32)
        library.resize(std::min(library.size(), length));
    if (flags & 64 && length < library.size())
        library[length] = static_cast<char>(library[length] ^ 0x20);
    check_next_open(library, journal, flags & 1);
    return 0;
}
