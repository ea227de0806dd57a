// The rollback journal of an append (see journal.h). It is a few lines of
// text, read and written without the text rules:
//
//   tovrek journal 1
//   library VOLUME FILE     the identity of the library's file
//   length L                its length before the cut
//   cut C                   where the cut goes (its logical end)
//   tail HEX                the L - C bytes the cut removes, in hexadecimal
//   check SUM               a sum of every byte of the lines above
#include "journal.h"

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const char journal_suffix[] = "-tovrek-journal";
const char first_line[] = "tovrek journal 1\n";

// FNV-1a over the journal's lines: a torn journal does not sum right.
uint64_t sum_of(const char *text, size_t length) {
    uint64_t sum = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < length; i++) {
        sum ^= static_cast<unsigned char>(text[i]);
        sum *= 0x100000001b3ull;
    }
    return sum;
}

// The journal's lines but its check: at most a few numbers and the tail.
enum { journal_text_size = 256 + 2 * stream_end_search_size };

struct journal_record {
    file_identity library;
    int64_t length;
    int64_t cut;
    unsigned char tail[stream_end_search_size];
    size_t tail_length;
};

int format_record(const journal_record &r, char text[journal_text_size]) {
    char hex[2 * stream_end_search_size + 1];
    for (size_t i = 0; i < r.tail_length; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", r.tail[i]);
    hex[2 * r.tail_length] = '\0';
    return std::snprintf(text, journal_text_size, "%slibrary %" PRIu64 " %" PRIu64 "\nlength %" PRId64
                         "\ncut %" PRId64 "\ntail %s\n",
                         first_line, r.library.volume, r.library.file, r.length, r.cut, hex);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The record the journal's text holds, when its check sums right. 0, or -1.
int parse_record(const char *text, size_t length, journal_record *r) {
    const char *check = nullptr;
    for (size_t i = length; i > 0 && check == nullptr; i--)
        if (text[i - 1] == '\n' && std::strncmp(text + i, "check ", 6) == 0)
            check = text + i;
    // The check line ends the journal, whole: "check ", 16 digits and its LF.
    const size_t check_line_length = 6 + 16 + 1;
    if (check == nullptr || text + length - check != static_cast<ptrdiff_t>(check_line_length) ||
        text[length - 1] != '\n' || std::strncmp(text, first_line, sizeof first_line - 1) != 0)
        return -1;
    uint64_t sum = 0;
    if (std::sscanf(check, "check %" SCNx64, &sum) != 1 || sum != sum_of(text, static_cast<size_t>(check - text)))
        return -1;
    char hex[2 * stream_end_search_size + 2] = "";
    if (std::sscanf(text + sizeof first_line - 1, "library %" SCNu64 " %" SCNu64 "\nlength %" SCNd64 "\ncut %" SCNd64,
                    &r->library.volume, &r->library.file, &r->length, &r->cut) != 4)
        return -1;
    const char *tail = std::strstr(text, "\ntail ");
    if (tail == nullptr)
        return -1;
    tail += 6;
    size_t n = 0;
    while (tail[n] != '\n' && tail[n] != '\0' && n < sizeof hex - 1) {
        hex[n] = tail[n];
        n++;
    }
    if (n % 2 != 0 || n / 2 > stream_end_search_size || r->cut < 0 ||
        r->length != r->cut + static_cast<int64_t>(n / 2))
        return -1;
    for (size_t i = 0; i < n / 2; i++) {
        int high = hex_value(hex[2 * i]), low = hex_value(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return -1;
        r->tail[i] = static_cast<unsigned char>(high * 16 + low);
    }
    r->tail_length = n / 2;
    return 0;
}

// Every byte of the journal, up to the most a journal holds. 0 with its
// length; -1 when there is none or it cannot be read.
int read_journal(const char *journal, char text[journal_text_size + 64], size_t *length) {
    stream *in = stream_open(journal, "rb");
    if (in == nullptr)
        return -1;
    size_t n = 0;
    char line[journal_text_size];
    while (n < journal_text_size && stream_gets(line, static_cast<int>(sizeof line), in) != nullptr) {
        size_t line_length = std::strlen(line);
        if (n + line_length > journal_text_size)
            break;
        std::memcpy(text + n, line, line_length);
        n += line_length;
    }
    text[n] = '\0';
    int failed = stream_error(in);
    stream_close(in);
    *length = n;
    return failed ? -1 : 0;
}

bool same_file(const file_identity &a, const file_identity &b) {
    return a.volume == b.volume && a.file == b.file;
}

} // namespace

int journal_path_of(const char *library_path, char journal[journal_path_size]) {
    int n = std::snprintf(journal, journal_path_size, "%s%s", library_path, journal_suffix);
    return n > 0 && n < journal_path_size ? 0 : -1;
}

int write_journal(const char *journal, const stream *library, const stream_end &end) {
    journal_record r;
    if (stream_identity(library, &r.library) != 0)
        return -1;
    r.length = end.length;
    r.cut = end.logical_end;
    r.tail_length = end.tail_length;
    std::memcpy(r.tail, end.tail, end.tail_length);
    char text[journal_text_size];
    int n = format_record(r, text);
    if (n <= 0 || n >= journal_text_size)
        return -1;
    char check[40];
    std::snprintf(check, sizeof check, "check %016" PRIx64 "\n", sum_of(text, static_cast<size_t>(n)));
    stream *out = stream_open(journal, "wbx");
    if (out == nullptr)
        return -1;
    stream_print(out, "%s%s", text, check);
    int synced = stream_sync(out);
    int closed = stream_close(out);
    if (synced != 0 || closed != 0 || stream_sync_directory(journal) != 0) {
        remove_journal(journal);
        return -1;
    }
    return 0;
}

int roll_back_journal(const char *journal, stream *library) {
    char text[journal_text_size + 64];
    size_t length;
    if (read_journal(journal, text, &length) != 0)
        return 0; // none there (or none that could be read, which never saw the library change)
    journal_record r;
    file_identity id;
    stream_end end;
    bool applies = parse_record(text, length, &r) == 0 && stream_identity(library, &id) == 0 &&
                   same_file(id, r.library) && stream_find_end(library, &end) == 0 && end.length >= r.cut;
    if (applies && stream_restore(library, r.cut, r.tail, r.tail_length) != 0)
        return -1;
    return remove_journal(journal);
}

int remove_journal(const char *journal) {
    if (stream_remove(journal) != 0)
        return -1;
    stream_sync_directory(journal);
    return 0;
}
