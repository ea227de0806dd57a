// Writes a layout of about the given number of bytes to standard output: a
// few lines before the section, then "[DrawItems]" and groups of FLSH, LAND and
// LINE records with coordinates from 0 to 10000 with 0 to 6 decimals, CR LF
// line ends. With "short", the records of a small board instead: coordinates
// from 0 to 300 with 0 to 4 decimals, words of 2 to 4 characters, groups of
// 5 to 40 records. The same size always gives the same bytes.
//
//   layout_maker BYTES [short] > layout.pcb
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

uint64_t state = 0x9E3779B97F4A7C15ull;

// xorshift64*: small, fast and the same on every machine.
uint32_t next_random() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return static_cast<uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
}

char *put_text(char *p, const char *text) {
    while (*text != '\0')
        *p++ = *text++;
    return p;
}

char *put_number(char *p, uint32_t n) {
    char digits[12];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    while (count > 0)
        *p++ = digits[--count];
    return p;
}

// The largest integer part and the most decimals of a coordinate.
uint32_t integer_limit = 10000;
uint32_t decimal_limit = 6;

char *put_coordinate(char *p) {
    p = put_number(p, next_random() % (integer_limit + 1));
    int decimals = static_cast<int>(next_random() % (decimal_limit + 1));
    if (decimals > 0) {
        *p++ = '.';
        for (int i = 0; i < decimals; i++)
            *p++ = static_cast<char>('0' + next_random() % 10);
    }
    return p;
}

const char *const attribute_words[] = {"a", "c", "w0.2", "pad", "w1.27", "r0.8"};
const char *const short_words[] = {"ab", "pad", "w02", "r08", "gnd", "vcc", "c1", "tp4"};
bool short_records = false;

char *put_word(char *p) {
    if (short_records)
        return put_text(p, short_words[next_random() % 8]);
    return put_text(p, attribute_words[next_random() % 6]);
}

char *put_record(char *p) {
    uint32_t kind = next_random() % 10;
    if (kind < 6) {
        p = put_text(p, "LINE:XS=");
        p = put_coordinate(p);
        p = put_text(p, ",YS=");
        p = put_coordinate(p);
        p = put_text(p, ",XE=");
        p = put_coordinate(p);
        p = put_text(p, ",YE=");
        p = put_coordinate(p);
    } else {
        p = put_text(p, kind < 8 ? "FLSH:X=" : "LAND:X=");
        p = put_coordinate(p);
        p = put_text(p, ",Y=");
        p = put_coordinate(p);
    }
    *p++ = ',';
    p = put_word(p);
    return put_text(p, "\r\n");
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "short") != 0)) {
        std::fputs("usage: layout_maker BYTES [short]\n", stderr);
        return 2;
    }
    uint64_t wanted = std::strtoull(argv[1], nullptr, 10);
    short_records = argc == 3;
    if (short_records) {
        integer_limit = 300;
        decimal_limit = 4;
    }
    // Records left in the group: a new group begins when none are.
    uint32_t group_left = 0;
    static char block[1 << 16];
    char *p = put_text(block, "[Board]\r\nName=bench\r\n[DrawItems]\r\n");
    uint64_t written = 0;
    uint32_t group = 0;
    while (written + static_cast<uint64_t>(p - block) < wanted) {
        bool new_group = short_records ? group_left == 0 : next_random() % 64 == 0;
        if (new_group) {
            if (short_records && group > 0)
                p = put_text(p, "ENDGR:\r\n");
            p = put_text(p, "GROUP:U");
            p = put_number(p, group++);
            p = put_text(p, "\r\n");
            if (short_records)
                group_left = 5 + next_random() % 36;
        }
        if (group_left > 0)
            group_left--;
        p = put_record(p);
        if (p - block > static_cast<long>(sizeof block) - 512) {
            std::fwrite(block, 1, static_cast<size_t>(p - block), stdout);
            written += static_cast<uint64_t>(p - block);
            p = block;
        }
    }
    p = put_text(p, "ENDGR:\r\n");
    std::fwrite(block, 1, static_cast<size_t>(p - block), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
