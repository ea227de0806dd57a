// Writes a layout of about the given number of bytes to standard output: a
// few lines before the section, then "[DrawItems]" and groups of FLSH, LAND and
// LINE records with coordinates from 0 to 10000 with 0 to 6 decimals, CR LF
// line ends. The same size always gives the same bytes.
//
//   layout_maker BYTES > layout.pcb
#include <cstdint>
#include <cstdio>
#include <cstdlib>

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

char *put_coordinate(char *p) {
    p = put_number(p, next_random() % 10001);
    int decimals = static_cast<int>(next_random() % 7);
    if (decimals > 0) {
        *p++ = '.';
        for (int i = 0; i < decimals; i++)
            *p++ = static_cast<char>('0' + next_random() % 10);
    }
    return p;
}

const char *const attribute_words[] = {"a", "c", "w0.2", "pad", "w1.27", "r0.8"};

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
    p = put_text(p, attribute_words[next_random() % 6]);
    return put_text(p, "\r\n");
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fputs("usage: layout_maker BYTES\n", stderr);
        return 2;
    }
    uint64_t wanted = std::strtoull(argv[1], nullptr, 10);
    static char block[1 << 16];
    char *p = put_text(block, "[Board]\r\nName=bench\r\n[DrawItems]\r\n");
    uint64_t written = 0;
    uint32_t group = 0;
    while (written + static_cast<uint64_t>(p - block) < wanted) {
        if (next_random() % 64 == 0) {
            p = put_text(p, "GROUP:U");
            p = put_number(p, group++);
            p = put_text(p, "\r\n");
        }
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
