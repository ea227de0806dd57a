// The rollback journal (see journal.h). It is a few lines of text, read and
// written without the text rules:
//
//   tovrek journal 2
//   library VOLUME FILE     the identity of the library's file
//   length L                its length before the cut
//   cut C                   where the part begins
//   tail HEX                the L - C bytes the cut removes, in hexadecimal
//   before N SUM            a sum of the N bytes before the cut
//   part HEX                the first bytes of the part
//   check SUM               a sum of every byte of the lines above
//
// A journal of version 1, which an earlier release wrote for appends, has
// the first five lines and the check only; it is judged by the rules it can
// be held to.
#include "journal.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const char journal_suffix[] = "-tovrek-journal";

// FNV-1a: a torn or changed journal does not sum right, and two different
// texts before a cut are told apart.
uint64_t sum_of(const void *bytes, size_t length, uint64_t sum = 0xcbf29ce484222325ull) {
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < length; i++) {
        sum ^= p[i];
        sum *= 0x100000001b3ull;
    }
    return sum;
}

// ---- the name ------------------------------------------------------------------

// The most bytes a name in a folder may have on the file systems in use.
const size_t longest_base_name = 255;

// The base name of a journal: the library's, then the suffix; a library's
// name too long for that keeps its first bytes and a sum of the whole.
int journal_base_name(const char *library_base, size_t length, char *to, size_t room) {
    size_t suffix = sizeof journal_suffix - 1;
    int n;
    if (length + suffix <= longest_base_name) {
        n = std::snprintf(to, room, "%.*s%s", static_cast<int>(length), library_base, journal_suffix);
    } else {
        const size_t sum_text = 1 + 16;
        n = std::snprintf(to, room, "%.*s-%016" PRIx64 "%s", static_cast<int>(longest_base_name - suffix - sum_text),
                          library_base, sum_of(library_base, length), journal_suffix);
    }
    return n > 0 && static_cast<size_t>(n) < room ? 0 : -1;
}

// ---- the text ------------------------------------------------------------------

enum {
    part_head_limit = 13 + 6 + 1023 + 2, // "[Libraries]" CR LF, "GROUP:", a name, CR LF
    // Every line of the longest journal, its check among them.
    journal_text_size = 512 + 2 * stream_end_search_size + 2 * part_head_limit,
};

struct journal_record {
    int version;
    file_identity library;
    int64_t length;
    int64_t cut;
    unsigned char tail[stream_end_search_size];
    size_t tail_length;
    size_t before_length; // version 2
    uint64_t before_sum;
    unsigned char head[part_head_limit];
    size_t head_length;
};

void put_hex(char *to, const unsigned char *bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < count; i++) {
        to[2 * i] = digits[bytes[i] >> 4];
        to[2 * i + 1] = digits[bytes[i] & 15];
    }
    to[2 * count] = '\0';
}

int format_record(const journal_record &r, char text[journal_text_size]) {
    char tail[2 * stream_end_search_size + 1], head[2 * part_head_limit + 1];
    put_hex(tail, r.tail, r.tail_length);
    put_hex(head, r.head, r.head_length);
    int n = std::snprintf(text, journal_text_size,
                          "tovrek journal 2\nlibrary %" PRIu64 " %" PRIu64 "\nlength %" PRId64 "\ncut %" PRId64
                          "\ntail %s\nbefore %zu %016" PRIx64 "\npart %s\n",
                          r.library.volume, r.library.file, r.length, r.cut, tail, r.before_length, r.before_sum,
                          head);
    if (n <= 0 || n >= journal_text_size)
        return -1;
    int m = std::snprintf(text + n, static_cast<size_t>(journal_text_size - n), "check %016" PRIx64 "\n",
                          sum_of(text, static_cast<size_t>(n)));
    return m > 0 && n + m < journal_text_size ? n + m : -1;
}

// How far a text follows the journal's grammar.
enum text_shape { shape_whole, shape_prefix, shape_foreign };

// A reader of the text that tells where it stops following the grammar: a
// text that ends while it still follows is a prefix of a journal.
struct text_reader {
    const char *text;
    size_t length;
    size_t at;
    bool ended;   // the text ended while it still followed the grammar
    bool foreign; // it left the grammar
    bool failed() const { return ended || foreign; }
};

bool literal(text_reader *r, const char *word) {
    for (; !r->failed() && *word != '\0'; word++) {
        if (r->at == r->length)
            r->ended = true;
        else if (r->text[r->at++] != *word)
            r->foreign = true;
    }
    return !r->failed();
}

// The characters of a field, as many as there are, at most limit.
size_t field(text_reader *r, bool (*in_field)(char), char *to, size_t limit) {
    size_t n = 0;
    while (!r->failed() && r->at < r->length && in_field(r->text[r->at])) {
        if (n == limit) {
            r->foreign = true;
            break;
        }
        to[n++] = r->text[r->at++];
    }
    if (!r->failed() && r->at == r->length)
        r->ended = true;
    to[n] = '\0';
    return n;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

int hex_value(char c) { return is_digit(c) ? c - '0' : c - 'a' + 10; }

// A number of at most 19 digits that fits in an int64_t, or of 20 that fits
// in a uint64_t when wide.
bool number(text_reader *r, uint64_t *value, bool wide) {
    char digits[24];
    size_t n = field(r, is_digit, digits, 20);
    if (r->failed())
        return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) {
        uint64_t digit = static_cast<uint64_t>(digits[i] - '0');
        if (v > (UINT64_MAX - digit) / 10) {
            r->foreign = true;
            return false;
        }
        v = v * 10 + digit;
    }
    if (n == 0 || (!wide && v > static_cast<uint64_t>(INT64_MAX))) {
        r->foreign = true;
        return false;
    }
    *value = v;
    return true;
}

bool signed_number(text_reader *r, int64_t *value) {
    uint64_t v = 0;
    if (!number(r, &v, false))
        return false;
    *value = static_cast<int64_t>(v);
    return true;
}

// Hexadecimal bytes, at most limit of them.
bool hex_bytes(text_reader *r, unsigned char *to, size_t limit, size_t *count) {
    char digits[2 * part_head_limit + 2];
    size_t n = field(r, is_hex_digit, digits, 2 * limit);
    if (r->failed())
        return false;
    if (n % 2 != 0) {
        r->foreign = true;
        return false;
    }
    for (size_t i = 0; i < n / 2; i++)
        to[i] = static_cast<unsigned char>(hex_value(digits[2 * i]) * 16 + hex_value(digits[2 * i + 1]));
    *count = n / 2;
    return true;
}

// Exactly sixteen hexadecimal digits.
bool sum_field(text_reader *r, uint64_t *value) {
    char digits[20];
    size_t n = field(r, is_hex_digit, digits, 16);
    if (r->failed())
        return false;
    if (n != 16) {
        r->foreign = true;
        return false;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++)
        v = v * 16 + static_cast<uint64_t>(hex_value(digits[i]));
    *value = v;
    return true;
}

// Reads the journal's lines into r; the shape the text has. A whole one
// has also been checked to sum right.
text_shape read_record(const char *text, size_t length, journal_record *rec) {
    text_reader r = {text, length, 0, false, false};
    *rec = journal_record{};
    uint64_t version = 0, check = 0;
    size_t before_check = 0;
    bool read = literal(&r, "tovrek journal ") && number(&r, &version, false);
    if (read && version != 1 && version != 2)
        r.foreign = true;
    read = read && literal(&r, "\nlibrary ") && number(&r, &rec->library.volume, true) && literal(&r, " ") &&
           number(&r, &rec->library.file, true) && literal(&r, "\nlength ") && signed_number(&r, &rec->length) &&
           literal(&r, "\ncut ") && signed_number(&r, &rec->cut) && literal(&r, "\ntail ") &&
           hex_bytes(&r, rec->tail, stream_end_search_size, &rec->tail_length);
    if (read && version == 2) {
        uint64_t before = 0;
        read = literal(&r, "\nbefore ") && number(&r, &before, false) && literal(&r, " ") &&
               sum_field(&r, &rec->before_sum) && literal(&r, "\npart ") &&
               hex_bytes(&r, rec->head, part_head_limit, &rec->head_length);
        if (read && before > stream_end_window_size)
            r.foreign = true;
        rec->before_length = static_cast<size_t>(before);
    }
    if (read && literal(&r, "\n")) {
        before_check = r.at;
        read = literal(&r, "check ") && sum_field(&r, &check) && literal(&r, "\n");
    }
    // The text must end with the check line; a NUL or more lines after it
    // make it something else.
    if (r.foreign || (read && r.at != length))
        return shape_foreign;
    if (r.ended)
        return shape_prefix;
    rec->version = static_cast<int>(version);
    // The tail is what lies between the cut and the length.
    bool sound = check == sum_of(text, before_check) && rec->length >= rec->cut &&
                 static_cast<uint64_t>(rec->length - rec->cut) == rec->tail_length &&
                 (version == 1 || rec->before_length <= static_cast<uint64_t>(rec->cut));
    return sound ? shape_whole : shape_foreign;
}

// ---- the library's bytes from the cut on ----------------------------------------

// Whether the bytes after the cut are an unfinished part: the part's first
// bytes (or a prefix of them), then item lines, the last maybe cut short,
// and no ENDGR line. A journal of version 1 knows of the part only that it
// begins with a GROUP line.
struct part_check {
    const unsigned char *head;
    size_t head_length;
    size_t matched;    // of the head, or of the line's first bytes
    bool any_name;     // version 1: after "GROUP:" any name up to its line end
    enum { in_head, in_name, at_line_start, in_line, after_cr } state;
    unsigned char line_start[8];
    bool unfinished; // so far
};

const char group_tag[] = "GROUP:";
const char end_line[] = "ENDGR:\r\n";

// A byte that no line of a part holds inside it.
bool ends_or_breaks_a_line(unsigned char c) {
    return c == '\r' || c == '\n' || c == 0x1a || c == 0;
}

bool begins(const unsigned char *bytes, size_t count, const char *with) {
    size_t n = std::strlen(with);
    return std::memcmp(bytes, with, count < n ? count : n) == 0;
}

// The first bytes of a line after the head: a prefix of an item tag, or of
// the ENDGR line, which finishes the part.
void take_line_start(part_check *p, unsigned char c) {
    p->line_start[p->matched++] = c;
    size_t n = p->matched;
    bool item = begins(p->line_start, n, "FLSH:") || begins(p->line_start, n, "LAND:") ||
                begins(p->line_start, n, "LINE:");
    bool end = begins(p->line_start, n, end_line);
    if (end && n == sizeof end_line - 1) {
        p->unfinished = false; // a whole part
    } else if (item && n == 5) {
        p->state = part_check::in_line;
    } else if (!item && !end) {
        p->unfinished = false;
    }
}

void take_byte(part_check *p, unsigned char c) {
    switch (p->state) {
    case part_check::in_head:
        if (c != p->head[p->matched++]) {
            p->unfinished = false;
        } else if (p->matched == p->head_length) {
            p->state = p->any_name ? part_check::in_name : part_check::at_line_start;
            p->matched = 0;
        }
        break;
    case part_check::in_name:
    case part_check::in_line:
        if (c == '\r')
            p->state = part_check::after_cr;
        else if (ends_or_breaks_a_line(c))
            p->unfinished = false;
        break;
    case part_check::after_cr:
        if (c != '\n')
            p->unfinished = false;
        p->state = part_check::at_line_start;
        p->matched = 0;
        break;
    case part_check::at_line_start:
        take_line_start(p, c);
        break;
    }
}

// Reads the library from the cut to its end, a block at a time. 1 when it
// holds an unfinished part there, 0 when not, -1 when it cannot be read.
int holds_unfinished_part(stream *library, const journal_record &r, int64_t length) {
    part_check p = {};
    p.unfinished = true;
    p.state = part_check::in_head;
    if (r.version == 1) {
        p.head = reinterpret_cast<const unsigned char *>(group_tag);
        p.head_length = sizeof group_tag - 1;
        p.any_name = true;
    } else {
        p.head = r.head;
        p.head_length = r.head_length;
        if (p.head_length == 0)
            return 0;
    }
    unsigned char block[4096];
    for (int64_t at = r.cut; at < length && p.unfinished;) {
        int64_t want = length - at < static_cast<int64_t>(sizeof block) ? length - at : sizeof block;
        int64_t n = stream_read_at(library, at, block, static_cast<size_t>(want));
        if (n <= 0)
            return -1;
        for (int64_t i = 0; i < n && p.unfinished; i++)
            take_byte(&p, block[i]);
        at += n;
    }
    return p.unfinished ? 1 : 0;
}

bool same_identity(const file_identity &a, const file_identity &b) {
    return a.volume == b.volume && a.file == b.file;
}

// Whether the library still has the bytes before the cut the journal saw.
int same_bytes_before(stream *library, const journal_record &r) {
    if (r.version == 1 || r.before_length == 0)
        return 1;
    unsigned char before[stream_end_window_size];
    int64_t from = r.cut - static_cast<int64_t>(r.before_length);
    if (stream_read_at(library, from, before, r.before_length) != static_cast<int64_t>(r.before_length))
        return -1;
    return sum_of(before, r.before_length) == r.before_sum ? 1 : 0;
}

// Whether the library is still as the journal found it, from the cut on.
bool as_it_was(stream *library, const journal_record &r, int64_t length) {
    if (length != r.length)
        return false;
    unsigned char tail[stream_end_search_size];
    return stream_read_at(library, r.cut, tail, r.tail_length) == static_cast<int64_t>(r.tail_length) &&
           std::memcmp(tail, r.tail, r.tail_length) == 0;
}

// The verdict on a whole journal: rule 4.
journal_verdict judge_record(const journal_record &r, stream *library) {
    file_identity id;
    stream_end end;
    if (stream_identity(library, &id) != 0 || stream_find_end(library, &end) != 0)
        return journal_unreadable;
    if (!same_identity(id, r.library) || end.length < r.cut)
        return journal_stale;
    int before = same_bytes_before(library, r);
    if (before < 0)
        return journal_unreadable;
    if (before == 0)
        return journal_stale;
    if (as_it_was(library, r, end.length))
        return journal_unchanged;
    int unfinished = holds_unfinished_part(library, r, end.length);
    if (unfinished < 0)
        return journal_unreadable;
    return unfinished == 1 ? journal_applies : journal_stale;
}

// ---- what is at the name ----------------------------------------------------------

// Rule 2 for a regular file found at the journal's name.
bool trusted(const found_file &found, stream *library, const journal_place &place) {
    if (!found.folder_sticky || found.owner == stream_running_user())
        return true;
    found_file owner;
    file_identity id;
    return stream_look(place.library, &owner) == 0 && owner.kind == found_regular_file &&
           stream_identity(library, &id) == 0 && same_identity(owner.id, id) && owner.owner == found.owner;
}

// Every byte of a regular file at the journal's name, one more than a
// journal may hold at most. -1 when it cannot be read whole, or is no
// longer the file looked at.
int64_t read_found(const char *journal, const found_file &found, char *text, size_t room) {
    stream *in = stream_open_found(journal);
    if (in == nullptr)
        return -1;
    file_identity id;
    int64_t n = 0;
    bool same = stream_identity(in, &id) == 0 && same_identity(id, found.id);
    if (same)
        n = stream_read_at(in, 0, text, room);
    stream_close(in);
    return same ? n : -1;
}

struct judged {
    journal_verdict verdict;
    found_file found;
    journal_record record;
};

judged judge(const journal_place &place, stream *library) {
    const char *journal = place.journal;
    judged j = {journal_unreadable, {}, {}};
    if (stream_look(journal, &j.found) != 0)
        return j;
    if (j.found.kind == found_nothing) {
        j.verdict = journal_none;
        return j;
    }
    if (j.found.kind != found_regular_file) {
        j.verdict = journal_not_a_file;
        return j;
    }
    if (!trusted(j.found, library, place)) {
        j.verdict = journal_untrusted;
        return j;
    }
    char text[journal_text_size + 1];
    int64_t n = read_found(journal, j.found, text, sizeof text);
    if (n < 0)
        return j;
    if (n > journal_text_size) {
        j.verdict = journal_foreign;
        return j;
    }
    switch (read_record(text, static_cast<size_t>(n), &j.record)) {
    case shape_prefix:
        j.verdict = journal_torn;
        break;
    case shape_foreign:
        j.verdict = journal_foreign;
        break;
    case shape_whole:
        j.verdict = judge_record(j.record, library);
        break;
    }
    return j;
}

} // namespace

int journal_place_of(const stream *library, const char *named, journal_place *place) {
    char *name = place->library;
    if (stream_own_name(library, named, name, sizeof place->library) != 0)
        return -1;
    // Both systems' folder separators: the name is the system's own.
    const char *base = std::strrchr(name, '/');
    const char *backslash = std::strrchr(name, '\\');
    if (backslash != nullptr && (base == nullptr || backslash > base))
        base = backslash;
    base = base == nullptr ? name : base + 1;
    size_t folder = static_cast<size_t>(base - name);
    std::memcpy(place->journal, name, folder);
    return journal_base_name(base, std::strlen(base), place->journal + folder, sizeof place->journal - folder);
}

journal_verdict judge_journal(const journal_place &place, stream *library) {
    return judge(place, library).verdict;
}

int recover_journal(const journal_place &place, stream *library) {
    judged j = judge(place, library);
    switch (j.verdict) {
    case journal_none:
        return 0;
    case journal_applies:
        if (stream_restore(library, j.record.cut, j.record.tail, j.record.tail_length) != 0)
            return -1;
        return remove_journal(place, j.found.id);
    case journal_unchanged:
    case journal_stale:
    case journal_torn:
        return remove_journal(place, j.found.id);
    default:
        return -1;
    }
}

int write_journal(const journal_place &place, stream *library, const stream_end &end, const char *head,
                  size_t head_length, file_identity *made) {
    const char *journal = place.journal;
    journal_record r = {};
    if (head_length > part_head_limit || stream_identity(library, &r.library) != 0)
        return create_failed;
    r.length = end.length;
    r.cut = end.logical_end;
    r.tail_length = end.tail_length;
    std::memcpy(r.tail, end.tail, end.tail_length);
    r.before_length = end.window_length;
    r.before_sum = sum_of(end.window, end.window_length);
    r.head_length = head_length;
    std::memcpy(r.head, head, head_length);
    char text[journal_text_size];
    int n = format_record(r, text);
    if (n < 0)
        return create_failed;
    int failure;
    stream *out = stream_create_beside(journal, library, &failure);
    if (out == nullptr)
        return failure;
    bool known = stream_identity(out, made) == 0;
    stream_write(out, text, static_cast<size_t>(n));
    int synced = stream_sync(out);
    int closed = stream_close(out);
    if (!known || synced != 0 || closed != 0 || stream_sync_directory(journal) != 0) {
        if (known)
            remove_journal(place, *made);
        return create_failed;
    }
    return 0;
}

int remove_journal(const journal_place &place, const file_identity &made) {
    found_file found;
    if (stream_look(place.journal, &found) != 0 || found.kind != found_regular_file || !same_identity(found.id, made))
        return -1;
    return stream_remove(place.journal);
}
