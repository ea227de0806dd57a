// The byte sum: the reference way a byte at a time, and the whole words of a
// block a word at a time.
#include "byte_sum.h"

#include "words.h"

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
    uint64_t words = sum->words, sums = sum->sums;
    for (size_t i = 0; i < word_count; i++) {
        words += load_word(bytes + head + 8 * i);
        sums += words;
    }
    sum->words = words;
    sum->sums = sums;
    sum->count += static_cast<int64_t>(8 * word_count);
    size_t done = head + 8 * word_count;
    add_bytes_one_at_a_time(sum, bytes + done, count - done);
}

bool same_bytes_summed(const byte_sum &a, const byte_sum &b) {
    return a.count == b.count && a.words == b.words && a.sums == b.sums && a.partial == b.partial;
}
