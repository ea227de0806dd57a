// The byte sum: the reference way a byte at a time, and the whole words of a
// block taken in lanes, several at a time.
#include "byte_sum.h"

#include "scan.h"
#include "words.h"

namespace {

// The words of a group, each the first of its lane.
enum { lanes = 8 };

// For each lane r over groups groups of words from bytes: v_r, the sum of
// its words, and u_r, the sum of the v_r after each group. With SSE2 two
// lanes share a register, a word's place in memory its place there.
void sum_lanes(const unsigned char *bytes, size_t groups, uint64_t v[lanes], uint64_t u[lanes]) {
#if TOVREK_SCAN_BLOCKS
    enum { registers = lanes / 2 };
    __m128i vs[registers], us[registers];
    for (int k = 0; k < registers; k++)
        vs[k] = us[k] = _mm_setzero_si128();
    for (size_t g = 0; g < groups; g++) {
        for (int k = 0; k < registers; k++) {
            __m128i pair = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + 8 * (lanes * g + 2 * k)));
            vs[k] = _mm_add_epi64(vs[k], pair);
            us[k] = _mm_add_epi64(us[k], vs[k]);
        }
    }
    for (int k = 0; k < registers; k++) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(v + 2 * k), vs[k]);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(u + 2 * k), us[k]);
    }
#else
    for (int r = 0; r < lanes; r++)
        v[r] = u[r] = 0;
    for (size_t g = 0; g < groups; g++) {
        for (int r = 0; r < lanes; r++) {
            v[r] += load_word(bytes + 8 * (lanes * g + r));
            u[r] += v[r];
        }
    }
#endif
}

// Words w_0 .. w_{m-1} after the sums W and S: W gains the words, and S
// gains m W + sum of (m - i) w_i, as each word's W is added in turn. Over q
// groups, u_r = sum of (q - g) w_{lanes g + r}, and word lanes g + r has
// m - i = lanes (q - g) - r, so the words of the groups add
// q lanes W + lanes (u_0 + u_1 + ...) - (1 v_1 + 2 v_2 + ...) to S, modulo
// 2^64 as every step is; the words after the last group are added one by
// one. No lane waits for another, so the additions of a group go on
// together.
void add_whole_words(byte_sum *sum, const unsigned char *bytes, size_t word_count) {
    size_t groups = word_count / lanes;
    uint64_t v[lanes], u[lanes];
    sum_lanes(bytes, groups, v, u);
    uint64_t words = sum->words;
    uint64_t sums = sum->sums + lanes * static_cast<uint64_t>(groups) * words;
    for (int r = 0; r < lanes; r++) {
        sums += lanes * u[r] - static_cast<uint64_t>(r) * v[r];
        words += v[r];
    }
    for (size_t i = lanes * groups; i < word_count; i++) {
        words += load_word(bytes + 8 * i);
        sums += words;
    }
    sum->words = words;
    sum->sums = sums;
    sum->count += static_cast<int64_t>(8 * word_count);
}

} // namespace

void add_bytes_one_at_a_time(byte_sum *sum, const unsigned char *bytes, size_t count) {
    for (size_t i = 0; i < count; i++) {
        int at = static_cast<int>(sum->count % 8);
        sum->partial |= static_cast<uint64_t>(bytes[i]) << (8 * at);
        sum->count++;
        if (at == 7) {
            sum->words += sum->partial;
            sum->sums += sum->words;
            sum->partial = 0;
        }
    }
}

void add_bytes(byte_sum *sum, const unsigned char *bytes, size_t count) {
    // A word loads as its bytes with the first the lowest only where words
    // are in byte order; elsewhere every byte goes the reference way.
    if (!words_in_byte_order) {
        add_bytes_one_at_a_time(sum, bytes, count);
        return;
    }
    // The word the last bytes began is finished first, so that the words
    // are those of the whole text wherever its pieces end.
    size_t head = static_cast<size_t>((8 - sum->count % 8) % 8);
    if (head > count)
        head = count;
    add_bytes_one_at_a_time(sum, bytes, head);
    size_t word_count = (count - head) / 8;
    add_whole_words(sum, bytes + head, word_count);
    size_t done = head + 8 * word_count;
    add_bytes_one_at_a_time(sum, bytes + done, count - done);
}

bool same_bytes_summed(const byte_sum &a, const byte_sum &b) {
    return a.count == b.count && a.words == b.words && a.sums == b.sums && a.partial == b.partial;
}
