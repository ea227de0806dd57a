// Writes deterministic pseudo-random layout files for comparing two builds of
// tovrek (x86-64 and aarch64) byte for byte, and big layouts for the memory
// check. Not a model of real boards: it aims at the number code (0 to 8
// decimals, magnitudes from 1e-8 to long digit runs), the record grammar
// (odd whitespace, unmatched fields, '/' and '..' in fields) and the text
// rules (LF or CR LF, a missing last line end, an end mark, a NUL, lines
// longer than a line buffer).
//
//   layout_generator SEED                 one varied layout on stdout
//   layout_generator --dir DIR COUNT SEED COUNT layouts DIR/gen_NNNNN.pcb
//   layout_generator --plain RECORDS      a plain layout of RECORDS records
//                                         on stdout (for the memory check)
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct random_bits {
    uint64_t state;
    uint64_t next() { // splitmix64
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

void digits(random_bits &r, std::string &out, int count) {
    for (int i = 0; i < count; i++) out += static_cast<char>('0' + r.below(10));
}

// A coordinate field's text: mostly plain numbers of every size, sometimes
// the odd ones the grammar lets through.
std::string coordinate(random_bits &r) {
    std::string text;
    int shape = r.below(100);
    if (shape < 8) { // tiny: 0.0000000x
        text = "0.";
        text += std::string(static_cast<size_t>(r.below(8)), '0');
        digits(r, text, 1 + r.below(3));
        return text;
    }
    if (shape < 14) { // a long digit run, maybe with leading zeros
        if (r.chance(30)) text += std::string(static_cast<size_t>(1 + r.below(20)), '0');
        digits(r, text, 16 + r.below(30));
        if (r.chance(50)) {
            text += '.';
            digits(r, text, 1 + r.below(30));
        }
        return text;
    }
    if (shape < 18) { // what the grammar takes but no plain number is
        static const char *const odd[] = {"1/2", "3..4", ".5", "5.", ".", "/", "1.2.3", "//7", "0/0.5"};
        return odd[r.below(9)];
    }
    // integer part of 0 to 15 digits, then 0 to 8 decimals
    int magnitude = r.below(100) < 70 ? r.below(6) : r.below(16);
    if (magnitude == 0)
        text = "0";
    else {
        text += static_cast<char>('1' + r.below(9));
        digits(r, text, magnitude - 1);
    }
    int decimals = r.below(9);
    if (decimals > 0 || r.chance(10)) {
        text += '.';
        digits(r, text, decimals);
    }
    // values just around the origin start value 10000
    if (r.chance(3)) text = r.chance(50) ? "10000" : "9999.99999";
    return text;
}

// Whitespace the grammar passes over before a fixed character; CR is dropped
// by the text rules before the grammar sees it.
std::string blanks(random_bits &r) {
    if (!r.chance(12)) return "";
    static const char spaces[] = {' ', '\t', '\v', '\f', '\r'};
    std::string text;
    int n = 1 + r.below(3);
    for (int i = 0; i < n; i++) text += spaces[r.below(5)];
    return text;
}

std::string attribute_word(random_bits &r) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.,=-+#";
    std::string text;
    int n = 1 + r.below(8);
    for (int i = 0; i < n; i++) text += letters[r.below(static_cast<int>(sizeof letters) - 1)];
    if (r.chance(5)) text += "\x82\xa0\x8c\x8a"; // Shift-JIS bytes pass unchanged
    if (r.chance(1)) text.insert(static_cast<size_t>(r.below(static_cast<int>(text.size()) + 1)), 1, '\0');
    if (r.chance(1)) text += std::string(static_cast<size_t>(1000 + r.below(2500)), 'w'); // a line in pieces
    return text;
}

// One field "NAME=value" with a fixed character sequence the grammar checks.
void field(random_bits &r, std::string &line, const char *name) {
    for (const char *c = name; *c != '\0'; c++) line += blanks(r) + *c;
    line += blanks(r) + "=";
    if (r.chance(2))
        line += r.chance(50) ? " 12" : "-5"; // the field does not match: matching stops
    else
        line += coordinate(r);
}

std::string item_record(random_bits &r) {
    static const char *const tags[] = {"FLSH:", "LAND:", "LINE:"};
    int kind = r.below(3);
    std::string line = tags[kind];
    static const char *const point[] = {"X", "Y"};
    static const char *const segment[] = {"XS", "YS", "XE", "YE"};
    const char *const *names = kind == 2 ? segment : point;
    int count = kind == 2 ? 4 : 2;
    int stop = r.chance(4) ? r.below(count + 1) : count + 1; // a record cut short
    for (int i = 0; i < count && i < stop; i++) {
        if (i > 0) line += blanks(r) + ",";
        field(r, line, names[i]);
    }
    if (stop > count) {
        line += blanks(r) + ",";
        if (!r.chance(3)) line += blanks(r) + attribute_word(r);
        if (r.chance(5)) line += " trailing text";
    }
    return line;
}

std::string varied_layout(uint64_t seed) {
    random_bits r{seed};
    std::string out;
    const char *eol = r.chance(70) ? "\r\n" : "\n";
    int before = r.below(4);
    for (int i = 0; i < before; i++) out += std::string(r.chance(50) ? "[Board]" : "FLSH:X=1,Y=2,x") + eol;
    static const char *const openers[] = {"[DrawItems]", "[DrawItems]", "[DrawItems] 12", "[DrawItems]X"};
    out += std::string(openers[r.below(4)]) + eol;
    int records = r.chance(5) ? 0 : 1 + r.below(r.chance(10) ? 200 : 25);
    for (int i = 0; i < records; i++) {
        if (r.chance(8)) out += std::string(r.chance(50) ? "GROUP:U" : "ENDGR:") + eol;
        out += item_record(r);
        bool last = i == records - 1;
        if (!last || !r.chance(10)) out += eol; // the last line may have no line end
    }
    if (r.chance(3)) out += eol;           // an empty last line: a foreign line
    if (r.chance(2)) out += "[Other]";     // a foreign line
    if (r.chance(5)) out += "\x1a";        // a DOS end mark
    if (r.chance(1)) out += std::string(1100, '7'); // a line taken in pieces
    return out;
}

// The plain layout: identical records, so its size is exactly predictable.
int write_plain_layout(long long records) {
    std::fputs("[DrawItems]\r\n", stdout);
    for (long long i = 0; i < records; i++)
        std::printf("FLSH:X=%lld.5,Y=%lld.25,pad\r\n", 10 + i % 1000, 20 + i % 777);
    return std::ferror(stdout) ? 1 : 0;
}

int write_file(const std::string &path, const std::string &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    return std::fclose(f) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 5 && std::strcmp(argv[1], "--dir") == 0) {
        int count = std::atoi(argv[3]);
        uint64_t seed = std::strtoull(argv[4], nullptr, 10);
        for (int i = 0; i < count; i++) {
            char name[32];
            std::snprintf(name, sizeof name, "/gen_%05d.pcb", i);
            if (write_file(std::string(argv[2]) + name, varied_layout(seed * 1000003ULL + static_cast<uint64_t>(i))) != 0) {
                std::fprintf(stderr, "cannot write %s%s\n", argv[2], name);
                return 1;
            }
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--plain") == 0)
        return write_plain_layout(std::atoll(argv[2]));
    if (argc == 2) {
        std::string text = varied_layout(std::strtoull(argv[1], nullptr, 10));
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::fprintf(stderr, "usage: layout_generator SEED | --dir DIR COUNT SEED | --plain RECORDS\n");
    return 2;
}
