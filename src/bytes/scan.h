// Scans for the first byte of a class: sixteen bytes at a time with SSE2,
// eight at a time where words are in byte order, else one at a time. Every
// way gives the same answer; the byte way is the reference the others are
// tested against. A class says which bytes stop a scan, exactly, and marks in
// a block or a word the bytes that may: all of them and only those
// (exact), or a few more that the scan then passes over (candidates).
#ifndef TOVREK_BYTES_SCAN_H
#define TOVREK_BYTES_SCAN_H

#include <cstddef>
#include <cstdint>

#include "words.h"

#if defined(__SSE2__) && !defined(TOVREK_NO_SIMD)
#define TOVREK_SCAN_BLOCKS 1
#include <emmintrin.h>
#else
#define TOVREK_SCAN_BLOCKS 0
#endif

enum class scan_way {
    bytes,  // one at a time: the reference
    words,  // eight at a time, where words are in byte order
    blocks, // sixteen at a time with SSE2
};

inline constexpr scan_way native_scan_way = TOVREK_SCAN_BLOCKS ? scan_way::blocks
                                            : words_in_byte_order ? scan_way::words
                                                                  : scan_way::bytes;

// The bytes a scan at a time looks at: it reads that many from where it
// stands, so a scan may read up to 15 bytes past the byte it stops at.
template <scan_way way>
inline constexpr size_t scan_step = way == scan_way::blocks ? 16 : way == scan_way::words ? 8 : 1;

// ---- the classes ----------------------------------------------------------------

// The characters of a coordinate field: '.' to '9' ('.', '/' and the digits).
struct coordinate_characters {
    static constexpr bool exact = true;
    static bool stops(unsigned char c) { return c < '.' || c > '9'; }
    static uint64_t word_marks(uint64_t w) { return bytes_below(w, '.') | bytes_above(w, '9'); }
#if TOVREK_SCAN_BLOCKS
    // Less '.', the twelve characters are 0 to 11 and every other byte,
    // unsigned, lies above.
    static unsigned block_marks(__m128i block) {
        __m128i offset = _mm_sub_epi8(block, _mm_set1_epi8('.'));
        __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8('9' - '.')), offset);
        return static_cast<unsigned>(_mm_movemask_epi8(inside)) ^ 0xFFFFu;
    }
#endif
};

// The bytes above the blank: the NUL, the whitespace and every other control
// byte stop a run of them.
struct bytes_above_blank {
    static constexpr bool exact = true;
    static bool stops(unsigned char c) { return c <= ' '; }
    static uint64_t word_marks(uint64_t w) { return bytes_below(w, ' ' + 1); }
#if TOVREK_SCAN_BLOCKS
    static unsigned block_marks(__m128i block) {
        __m128i above = _mm_cmpeq_epi8(_mm_max_epu8(block, _mm_set1_epi8(' ' + 1)), block);
        return static_cast<unsigned>(_mm_movemask_epi8(above)) ^ 0xFFFFu;
    }
#endif
};

// The end of a word: whitespace (blank, tab, LF, VT, FF, CR) or the NUL.
// Every such byte lies below 0x21; the other control bytes are marked too
// and passed over.
struct word_ends {
    static constexpr bool exact = false;
    static bool stops(unsigned char c) { return c == '\0' || c == ' ' || (c >= '\t' && c <= '\r'); }
    static uint64_t word_marks(uint64_t w) { return bytes_above_blank::word_marks(w); }
#if TOVREK_SCAN_BLOCKS
    static unsigned block_marks(__m128i block) { return bytes_above_blank::block_marks(block); }
#endif
};

// The '=' before each coordinate field.
struct equals_signs {
    static constexpr bool exact = true;
    static bool stops(unsigned char c) { return c == '='; }
    static uint64_t word_marks(uint64_t w) { return bytes_equal(w, '='); }
#if TOVREK_SCAN_BLOCKS
    static unsigned block_marks(__m128i block) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8('='))));
    }
#endif
};

// The first characters of a coordinate below 1: '.', '/' and '0'.
struct small_coordinate_starts {
    static constexpr bool exact = false;
    static bool stops(unsigned char c) { return c >= '.' && c <= '0'; }
    static uint64_t word_marks(uint64_t w) {
        return bytes_equal(w, '.') | bytes_equal(w, '/') | bytes_equal(w, '0');
    }
#if TOVREK_SCAN_BLOCKS
    // Less '.', the three are 0 to 2 and every other byte, unsigned, lies above.
    static unsigned block_marks(__m128i block) {
        __m128i offset = _mm_sub_epi8(block, _mm_set1_epi8('.'));
        __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(2)), offset);
        return static_cast<unsigned>(_mm_movemask_epi8(inside));
    }
#endif
};

// The bytes that end a line or that a text rule acts on: LF, CR, NUL and the
// end mark 0x1A. Every byte up to the end mark is marked in a block (one
// saturating subtraction tells them); in a word, those below 0x0E and the
// end mark.
struct line_stops {
    static constexpr unsigned char end_mark = 0x1a;
    static constexpr bool exact = false;
    static bool stops(unsigned char c) { return c == '\n' || c == '\r' || c == '\0' || c == end_mark; }
    static uint64_t word_marks(uint64_t w) { return bytes_below(w, '\r' + 1) | bytes_equal(w, end_mark); }
#if TOVREK_SCAN_BLOCKS
    static unsigned block_marks(__m128i block) {
        __m128i above = _mm_subs_epu8(block, _mm_set1_epi8(end_mark));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(above, _mm_setzero_si128())));
    }
#endif
};

// ---- the scans --------------------------------------------------------------------

// Whether a way can be taken on this build: blocks need SSE2, words a byte
// order in which the first byte is the lowest.
template <scan_way way>
inline constexpr bool scan_way_available = way == scan_way::bytes ||
                                           (way == scan_way::words && words_in_byte_order) ||
                                           (way == scan_way::blocks && TOVREK_SCAN_BLOCKS);

// The marks of the scan_step bytes at p, 0 when none is marked.
template <class byte_class, scan_way way>
inline uint64_t marks_at(const unsigned char *p) {
    static_assert(scan_way_available<way>, "a way this build can take");
#if TOVREK_SCAN_BLOCKS
    if constexpr (way == scan_way::blocks)
        return byte_class::block_marks(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
#endif
    if constexpr (way == scan_way::words)
        return byte_class::word_marks(load_word(p));
    return byte_class::stops(*p) ? 1 : 0;
}

// The index of the first marked byte, for marks that are not 0.
template <scan_way way>
inline size_t first_marked_index(uint64_t marks) {
    if constexpr (way == scan_way::blocks)
        return static_cast<size_t>(__builtin_ctzll(marks));
    if constexpr (way == scan_way::words)
        return static_cast<size_t>(first_marked(marks));
    return 0;
}

// Whether the scan_step bytes at p hold a marked byte, and the index of the
// first one.
template <class byte_class, scan_way way>
inline bool first_mark(const unsigned char *p, size_t *index) {
    uint64_t marks = marks_at<byte_class, way>(p);
    if (marks == 0)
        return false;
    *index = first_marked_index<way>(marks);
    return true;
}

// The first byte at p or after it that the class stops at. A byte that stops
// the scan must lie among the bytes that may be read from p on, the padding
// after them counted (a padded text whose last byte stops every scan).
template <class byte_class, scan_way way = native_scan_way>
inline const unsigned char *scan_to_stop(const unsigned char *p) {
    for (;;) {
        uint64_t marks = marks_at<byte_class, way>(p);
        if (marks == 0) {
            p += scan_step<way>;
            continue;
        }
        p += first_marked_index<way>(marks);
        if (byte_class::exact || byte_class::stops(*p))
            return p;
        p++;
    }
}

// The index of the first byte of p[i, end) that the class stops at, or end
// when there is none: the bytes from end on never decide. p[end] and the
// text_padding bytes after it may be read.
template <class byte_class, scan_way way = native_scan_way>
inline size_t scan_to_stop_within(const unsigned char *p, size_t i, size_t end) {
    while (i < end) {
        uint64_t marks = marks_at<byte_class, way>(p + i);
        if (marks == 0) {
            i += scan_step<way>;
            continue;
        }
        i += first_marked_index<way>(marks);
        if (i >= end)
            break;
        if (byte_class::exact || byte_class::stops(p[i]))
            return i;
        i++;
    }
    return end;
}

// The index of the first byte of p[i, end) that first_class stops at and
// whose next byte second_class stops at, or end when there is none: the
// marks of both, a byte apart, taken together, and each mark checked by the
// classes' own tests. p[end] and the text_padding bytes after it may be read.
template <class first_class, class second_class, scan_way way = native_scan_way>
inline size_t scan_to_pair_within(const unsigned char *p, size_t i, size_t end) {
    for (; i < end; i += scan_step<way>) {
        uint64_t marks = marks_at<first_class, way>(p + i) & marks_at<second_class, way>(p + i + 1);
        for (; marks != 0; marks &= marks - 1) {
            size_t j = i + first_marked_index<way>(marks);
            if (j >= end)
                return end;
            if (first_class::stops(p[j]) && second_class::stops(p[j + 1]))
                return j;
        }
    }
    return end;
}

#endif
