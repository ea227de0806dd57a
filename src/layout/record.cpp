// The record grammar: each kind's record pattern and the matcher that
// captures coordinate fields and the attribute word from a record's text.
#include <cstdint>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "coordinate.h"
#include "layout.h"

// The three record patterns, as written in the layout program's own terms:
//   "FLSH:X=%[.-0123456789],Y=%[.-0123456789],%s"
//   "LAND:X=%[.-0123456789],Y=%[.-0123456789],%s"
//   "LINE:XS=%[.-0123456789],YS=%[.-0123456789],XE=%[.-0123456789],YE=%[.-0123456789],%s"
// "%[.-0123456789]" is a coordinate field and "%s" the attribute word; every
// other character is a fixed character. Here each field is one code byte, so
// that matching walks the pattern without parsing it again for every record.
static const char coordinate_field = '\x01';
static const char attribute_word = '\x02';
static constexpr char flsh_pattern[] = "FLSH:X=\x01,Y=\x01,\x02";
static constexpr char land_pattern[] = "LAND:X=\x01,Y=\x01,\x02";
static constexpr char line_pattern[] = "LINE:XS=\x01,YS=\x01,XE=\x01,YE=\x01,\x02";

// Exactly these six: blank, and tab, LF, VT, FF, CR, which lie together in
// code order. Bytes 0x80 to 0xFF are never whitespace.
static bool is_whitespace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The set ".-0123456789" holds the range ".-0", that is '.', '/' and '0', and
// the digits after it: one run in code order. No sign, no exponent.
static bool is_coordinate_character(unsigned char c) {
    return c >= '.' && c <= '9';
}

static const unsigned char *skip_whitespace(const unsigned char *p) {
    while (is_whitespace(*p)) // the NUL ends the run too
        p++;
    return p;
}

// The small steps taken for every field: inlined, so that the compiler keeps
// a match in registers.
#define scan_step static inline __attribute__((always_inline))

// Where a matcher may read a line's bytes eight at a time: in a full line
// buffer, up to its end, past the text's NUL (those bytes never decide).
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
static const bool words_in_byte_order = true;
#else
static const bool words_in_byte_order = false; // the first byte is not the low one
#endif

static const uint64_t byte_ones = 0x0101010101010101ull;
static const uint64_t byte_highs = 0x8080808080808080ull;

// The high bit of each byte of w below n (n <= 0x80), and perhaps of bytes
// above such a byte, which a borrow reaches; the lowest one marked is exact.
static uint64_t bytes_below(uint64_t w, unsigned n) {
    return (w - byte_ones * n) & ~w & byte_highs;
}

// The same for bytes above n (n < 0x80), 0x80 to 0xFF among them.
static uint64_t bytes_above(uint64_t w, unsigned n) {
    return ((w + byte_ones * (0x7F - n)) | w) & byte_highs;
}

static uint64_t load_word(const unsigned char *p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// The byte index of the lowest marked byte of a word with a mark.
static int first_marked(uint64_t marks) {
    return __builtin_ctzll(marks) / 8;
}

#ifdef __SSE2__
// The bits of the bytes of a block outside '.' to '9'; the bytes from 0x80
// up count as negative in the signed compare, so below '.'.
static unsigned outside_coordinate_characters(__m128i block) {
    __m128i below = _mm_cmplt_epi8(block, _mm_set1_epi8('.'));
    __m128i above = _mm_cmpgt_epi8(block, _mm_set1_epi8('9'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(below, above)));
}
#endif

// Where a scan may read: up to the end it is given (a full line buffer's), or
// in place among the bytes read ahead without a bound, since the stream's
// NULs after its buffer stop every scan there: a run ends at the first of them
// at the latest, so no load starts past it and none reaches past the last.
enum scan_bound { up_to_end, in_place };

// The first byte at p or after it that ends a run of one class of bytes:
// sixteen bytes at a time with SSE2, else eight, while that many may be read,
// then byte by byte. A class tells the bytes that stop it in a block and in a
// word (there the lowest one marked exact) and whether one byte goes on.
template <scan_bound bound, class run_class>
scan_step const unsigned char *run_end(const unsigned char *p, const unsigned char *readable_end) {
#ifdef __SSE2__
    while (bound == in_place || readable_end - p >= 16) {
        unsigned stops = run_class::block_stops(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        if (stops != 0)
            return p + __builtin_ctz(stops);
        p += 16;
    }
#endif
    if (words_in_byte_order) {
        while (bound == in_place || readable_end - p >= 8) {
            uint64_t stops = run_class::word_stops(load_word(p));
            if (stops != 0)
                return p + first_marked(stops);
            p += 8;
        }
    }
    while (run_class::goes_on(*p))
        p++;
    return p;
}

// A coordinate field's characters, '.' to '9'.
struct coordinate_characters {
#ifdef __SSE2__
    static unsigned block_stops(__m128i block) { return outside_coordinate_characters(block); }
#endif
    static uint64_t word_stops(uint64_t w) { return bytes_below(w, '.') | bytes_above(w, '9'); }
    static bool goes_on(unsigned char c) { return is_coordinate_character(c); }
};

template <scan_bound bound = up_to_end>
scan_step const unsigned char *coordinate_run_end(const unsigned char *p, const unsigned char *readable_end) {
    return run_end<bound, coordinate_characters>(p, readable_end);
}

// The first byte at p or after it that is whitespace or the NUL. Every such
// byte lies below 0x21, so words without one are passed over whole.
static const unsigned char *word_end(const unsigned char *p, const unsigned char *readable_end) {
    if (words_in_byte_order) {
        while (readable_end - p >= 8) {
            uint64_t stops = bytes_below(load_word(p), 0x21);
            if (stops != 0) {
                p += first_marked(stops);
                break;
            }
            p += 8;
        }
    }
    while (*p != '\0' && !is_whitespace(*p))
        p++;
    return p;
}

// One matcher per pattern, so that the compiler lays the pattern out as
// straight code: the same steps, without looking the elements up. Runs are
// scanned byte by byte, or word by word up to readable_end where the text
// stands in a full line buffer (readable_end is then the buffer's end, else
// the text's start, so that no word is read).
template <const char *pattern, size_t size>
static int match_pattern(const char *text, const char *readable_end, field_span spans[line_record_fields]) {
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *end = reinterpret_cast<const unsigned char *>(readable_end);
    int stored = 0;
#pragma GCC unroll 64
    for (size_t e = 0; e + 1 < size; e++) {
        const char *element = pattern + e;
        if (*element == coordinate_field) {
            const unsigned char *start = p;
            p = coordinate_run_end(p, end);
            if (p == start)
                return stored;
            spans[stored].text = reinterpret_cast<const char *>(start);
            spans[stored].length = static_cast<size_t>(p - start);
            stored++;
        } else if (*element == attribute_word) {
            p = skip_whitespace(p);
            if (*p == '\0')
                return stored;
            const unsigned char *start = p;
            p = word_end(p, end);
            spans[stored].text = reinterpret_cast<const char *>(start);
            spans[stored].length = static_cast<size_t>(p - start);
            return stored + 1; // the rest of the text is not examined
        } else {
            // Whitespace may stand before a fixed character; mostly none does.
            if (*p != static_cast<unsigned char>(*element)) {
                p = skip_whitespace(p);
                if (*p != static_cast<unsigned char>(*element))
                    return stored;
            }
            p++;
        }
    }
    return stored;
}

static int match_kind(const char *text, const char *readable_end, record_kind kind,
                      field_span spans[line_record_fields]) {
    switch (kind) {
    case record_flsh:
        return match_pattern<flsh_pattern, sizeof flsh_pattern>(text, readable_end, spans);
    case record_land:
        return match_pattern<land_pattern, sizeof land_pattern>(text, readable_end, spans);
    case record_line:
        break;
    }
    return match_pattern<line_pattern, sizeof line_pattern>(text, readable_end, spans);
}

int match_item_record(const char *text, record_kind kind, field_span spans[line_record_fields]) {
    return match_kind(text, text, kind, spans);
}

// The usual record, without whitespace before its fixed characters, taken
// on a short way: each stretch of fixed characters is compared whole, and
// the fields are the pattern's. Anything else (whitespace, a short or empty
// field, a line near the buffer's end) is left to match_pattern, which takes
// every step that this way takes, so both give the same result.
struct plain_match {
    const unsigned char *p;
    const unsigned char *end; // the line buffer's end
    field_span *spans;
    int stored;
};

template <scan_bound bound, size_t size>
scan_step bool take_fixed(plain_match *m, const char (&fixed)[size]) {
    const size_t n = size - 1;
    if ((bound == up_to_end && static_cast<size_t>(m->end - m->p) < n) || std::memcmp(m->p, fixed, n) != 0)
        return false;
    m->p += n;
    return true;
}

template <scan_bound bound>
scan_step bool take_coordinate(plain_match *m) {
    const unsigned char *start = m->p;
    m->p = coordinate_run_end<bound>(start, m->end);
    if (m->p == start)
        return false;
    m->spans[m->stored].text = reinterpret_cast<const char *>(start);
    m->spans[m->stored].length = static_cast<size_t>(m->p - start);
    m->stored++;
    return true;
}

// The bytes above the blank, which a plain word is made of: the NUL, the
// whitespace and the other control bytes stop it.
struct bytes_above_blank {
#ifdef __SSE2__
    static unsigned block_stops(__m128i block) {
        __m128i above = _mm_cmpeq_epi8(_mm_max_epu8(block, _mm_set1_epi8(0x21)), block);
        return static_cast<unsigned>(_mm_movemask_epi8(above)) ^ 0xFFFFu;
    }
#endif
    static uint64_t word_stops(uint64_t w) { return bytes_below(w, 0x21); }
    static bool goes_on(unsigned char c) { return c > ' '; }
};

// The plain word: bytes above the blank, right after its comma, up to
// whitespace or the NUL. Whitespace before it (a line's end, in place) or a
// control byte in it is left to the general matcher, so that a plain record
// holds no byte that a text rule acts on.
template <scan_bound bound>
scan_step bool take_word(plain_match *m) {
    const unsigned char *start = m->p;
    m->p = run_end<bound, bytes_above_blank>(start, m->end);
    if (m->p == start || (*m->p != '\0' && !is_whitespace(*m->p)))
        return false;
    m->spans[m->stored].text = reinterpret_cast<const char *>(start);
    m->spans[m->stored].length = static_cast<size_t>(m->p - start);
    m->stored++;
    return true;
}

// The fields of a plain record after its tag and first field name: the
// stored count, or -1 when the record is not plain. The match is a local of
// each, so that it lives in registers.
template <scan_bound bound>
static int match_plain_point_fields(plain_match m) {
    if (take_coordinate<bound>(&m) && take_fixed<bound>(&m, ",Y=") && take_coordinate<bound>(&m) &&
        take_fixed<bound>(&m, ",") && take_word<bound>(&m))
        return m.stored;
    return -1;
}

template <scan_bound bound>
static int match_plain_line_fields(plain_match m) {
    if (take_coordinate<bound>(&m) && take_fixed<bound>(&m, ",YS=") && take_coordinate<bound>(&m) &&
        take_fixed<bound>(&m, ",XE=") && take_coordinate<bound>(&m) && take_fixed<bound>(&m, ",YE=") &&
        take_coordinate<bound>(&m) && take_fixed<bound>(&m, ",") && take_word<bound>(&m))
        return m.stored;
    return -1;
}

// The plain record of a kind, its tag and first field name included.
template <scan_bound bound>
static int match_plain_record(const char *text, const char *readable_end, record_kind kind,
                              field_span spans[line_record_fields]) {
    plain_match m = {reinterpret_cast<const unsigned char *>(text),
                     reinterpret_cast<const unsigned char *>(readable_end), spans, 0};
    switch (kind) {
    case record_flsh:
        return take_fixed<bound>(&m, "FLSH:X=") ? match_plain_point_fields<bound>(m) : -1;
    case record_land:
        return take_fixed<bound>(&m, "LAND:X=") ? match_plain_point_fields<bound>(m) : -1;
    case record_line:
        break;
    }
    return take_fixed<bound>(&m, "LINE:XS=") ? match_plain_line_fields<bound>(m) : -1;
}

int match_line_record(const char line[line_buffer_size], record_kind kind,
                      field_span spans[line_record_fields]) {
    int stored = match_plain_record<up_to_end>(line, line + line_buffer_size, kind, spans);
    if (stored >= 0)
        return stored;
    return match_kind(line, line + line_buffer_size, kind, spans);
}

// The length of the line whose text ends at end, with its LF or CR LF, when
// that lies among the count bytes; else 0.
static size_t line_end_length(const char *text, size_t end, size_t count) {
    if (end < count && text[end] == '\n')
        return end + 1;
    if (end + 1 < count && text[end] == '\r' && text[end + 1] == '\n')
        return end + 2;
    return 0;
}

// The usual record where it stands among the bytes read ahead, its tag and
// its first field name told apart at once: the kind and the plain match,
// -1 when the line is no plain item record.
static int match_plain_in_place(const stream_ahead &ahead, line_kind *kind, field_span spans[line_record_fields]) {
    plain_match m = {reinterpret_cast<const unsigned char *>(ahead.text), nullptr, spans, 0};
    if (take_fixed<in_place>(&m, "LINE:XS=")) {
        *kind = line_line_record;
        return match_plain_line_fields<in_place>(m);
    }
    if (take_fixed<in_place>(&m, "FLSH:X=")) {
        *kind = line_flsh_record;
        return match_plain_point_fields<in_place>(m);
    }
    if (take_fixed<in_place>(&m, "LAND:X=")) {
        *kind = line_land_record;
        return match_plain_point_fields<in_place>(m);
    }
    return -1;
}

// The usual record where it stands: its plain match, then its LF or CR LF
// among those bytes. Every byte before that end is then a fixed or coordinate
// character or a word byte above the blank (see take_word), none that a text
// rule acts on, so the line is what take_line would store, the CR dropped.
// The matching may look at bytes past the line (up to the NULs after the
// buffer), but never decides by them.
size_t take_record_in_place(const stream_ahead &ahead, pass_record *record) {
    int stored = match_plain_in_place(ahead, &record->kind, record->spans);
    if (stored < 0)
        return 0;
    const field_span &word = record->spans[stored - 1];
    size_t end = static_cast<size_t>(word.text + word.length - ahead.text);
    size_t taken = line_end_length(ahead.text, end, ahead.count);
    // The line stored with its LF must fit a line buffer, as one piece.
    if (end + 1 >= line_buffer_size)
        return 0;
    record->stored = stored;
    return taken;
}

// Any other line: taken into line, then told apart and matched there.
static int take_record_the_long_way(stream *layout, char line[line_buffer_size], pass_record *record) {
    if (take_line(layout, line) != 0)
        return -1;
    record->kind = classify_line(line);
    record->stored = 0;
    if (record->kind != line_group_marker && record->kind != line_foreign)
        record->stored = match_line_record(line, record_kind_of(record->kind), record->spans);
    return 0;
}

int take_pass_record(stream *layout, char line[line_buffer_size], pass_record *record) {
    stream_ahead ahead;
    if (stream_peek(layout, &ahead) == 0) {
        size_t taken = take_record_in_place(ahead, record);
        if (taken != 0 && stream_pass_over(layout, taken) == 0)
            return 0;
    }
    return take_record_the_long_way(layout, line, record);
}

// The stream passes over the records taken where they stand; the view of the
// bytes read ahead is then given up, to be looked at afresh.
static int pass_over_taken(stream *layout, pass_record *record) {
    size_t taken = record->taken_ahead;
    record->taken_ahead = 0;
    record->ahead.count = 0;
    return taken == 0 ? 0 : stream_pass_over(layout, taken);
}

// The next line where it stands among the bytes read ahead, the stream
// looked at once for all the lines of one read. 0, or -1 when the line must
// be taken the long way.
static int take_ahead(stream *layout, pass_record *record) {
    if (record->ahead.count == 0 &&
        (pass_over_taken(layout, record) != 0 || stream_peek(layout, &record->ahead) != 0))
        return -1;
    size_t taken = take_record_in_place(record->ahead, record);
    if (taken == 0)
        return -1;
    record->ahead.text += taken;
    record->ahead.count -= taken;
    record->taken_ahead += taken;
    return 0;
}

int next_item_record(stream *layout, char line[line_buffer_size], pass_record *record) {
    for (;;) {
        if (take_ahead(layout, record) != 0) {
            if (pass_over_taken(layout, record) != 0 || take_record_the_long_way(layout, line, record) != 0)
                return stream_eof(layout) ? 0 : -1;
        }
        if (record->kind == line_foreign)
            return -1;
        if (record->kind != line_group_marker)
            return 1;
    }
}

int scan_item_record(const char *text, record_kind kind, field_buffer *fields) {
    field_span spans[line_record_fields];
    int stored = match_item_record(text, kind, spans);
    for (int i = 0; i < stored; i++) {
        std::memcpy(fields[i], spans[i].text, spans[i].length);
        fields[i][spans[i].length] = '\0';
    }
    return stored;
}

void clear_pass_fields(pass_fields *fields) {
    for (field_buffer &f : fields->flsh)
        f[0] = '\0';
    for (field_buffer &f : fields->land)
        f[0] = '\0';
    for (field_buffer &f : fields->line)
        f[0] = '\0';
}

field_buffer *fields_of_kind(pass_fields *fields, record_kind kind) {
    switch (kind) {
    case record_flsh:
        return fields->flsh;
    case record_land:
        return fields->land;
    case record_line:
        break;
    }
    return fields->line;
}

void clear_kept_fields(pass_kept_fields *kept) {
    for (kept_fields &k : kept->kinds) {
        for (double &c : k.coordinates)
            c = 0.0;
        k.word[0] = '\0';
        k.word_length = 0;
    }
}

kept_fields *keep_item_record(const field_span spans[], int stored, record_kind kind, pass_kept_fields *kept) {
    kept_fields *k = &kept->kinds[kind];
    int coordinates = field_count_of_kind(kind) - 1;
    for (int i = 0; i < stored && i < coordinates; i++)
        k->coordinates[i] = parse_coordinate_field(spans[i].text, spans[i].length);
    if (stored > coordinates) {
        const field_span &word = spans[coordinates];
        // A word is a few bytes: one block holds it, whatever follows it.
        if (word.length < 16)
            std::memcpy(k->word, word.text, 16);
        else
            std::memcpy(k->word, word.text, word.length);
        k->word[word.length] = '\0';
        k->word_length = word.length;
    }
    return k;
}
