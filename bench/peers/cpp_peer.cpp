// A yardstick, not a tovrek: what a C++17 programmer might write instead, two
// passes over the layout with std::from_chars for the coordinates and, for
// writing, std::to_chars (fixed, three decimals) or snprintf("%.3f"). It
// rounds by the library's rules, not tovrek's, and knows none of the text
// rules but CR LF; its output is only for a glance.
//
//   cpp_peer [--snprintf] LAYOUT LIBRARY
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool use_snprintf = false;

// The coordinates of a record line: the text after each '=' up to ',' or the end.
int fields(std::string_view line, double *values, std::string_view *word) {
    int n = 0;
    size_t at = 0;
    while ((at = line.find('=', at)) != std::string_view::npos && n < 4) {
        size_t end = line.find(',', at);
        std::from_chars(line.data() + at + 1, line.data() + (end == std::string_view::npos ? line.size() : end),
                        values[n++]);
        at = end == std::string_view::npos ? line.size() : end;
    }
    size_t last = line.rfind(',');
    *word = last == std::string_view::npos ? std::string_view() : line.substr(last + 1);
    return n;
}

void put(std::string &out, double v) {
    char text[64];
    if (use_snprintf) {
        out.append(text, static_cast<size_t>(std::snprintf(text, sizeof text, "%.3f", v)));
        return;
    }
    auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 3);
    out.append(text, static_cast<size_t>(r.ptr - text));
}

template <class each>
bool for_each_record(const char *path, each &&f) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::string line;
    bool section = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!section) {
            section = line.compare(0, 11, "[DrawItems]") == 0;
            continue;
        }
        f(std::string_view(line));
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    int first = 1;
    if (argc > 1 && std::strcmp(argv[1], "--snprintf") == 0) {
        use_snprintf = true;
        first = 2;
    }
    if (argc - first != 2)
        return 2;
    double min_x = 10000, min_y = 10000;
    bool read = for_each_record(argv[first], [&](std::string_view line) {
        double v[4];
        std::string_view word;
        int n = fields(line, v, &word);
        for (int i = 0; i < n; i++)
            (i % 2 == 0 ? min_x : min_y) = std::min(i % 2 == 0 ? min_x : min_y, v[i]);
    });
    if (!read)
        return 1;
    float ox = static_cast<float>(min_x), oy = static_cast<float>(min_y);
    std::FILE *lib = std::fopen(argv[first + 1], "wb");
    if (lib == nullptr)
        return 1;
    std::string out = "[Libraries]\r\nGROUP:part\r\n";
    for_each_record(argv[first], [&](std::string_view line) {
        if (line.compare(0, 5, "GROUP") == 0 || line.compare(0, 5, "ENDGR") == 0)
            return;
        double v[4];
        std::string_view word;
        int n = fields(line, v, &word);
        out.append(line.substr(0, 5));
        static const char *const names[] = {"X=", "Y=", "XS=", "YS=", "XE=", "YE="};
        for (int i = 0; i < n; i++) {
            if (i > 0)
                out += ',';
            out += names[(n == 4 ? 2 : 0) + i];
            put(out, v[i] - (i % 2 == 0 ? ox : oy));
        }
        out += ',';
        out.append(word);
        out += "\r\n";
        if (out.size() > (1 << 16)) {
            std::fwrite(out.data(), 1, out.size(), lib);
            out.clear();
        }
    });
    out += "ENDGR:\r\n";
    std::fwrite(out.data(), 1, out.size(), lib);
    return std::fclose(lib) == 0 ? 0 : 1;
}
