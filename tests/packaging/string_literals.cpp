// Prints the byte strings a C++ source file holds, so that a shell test can
// compare the program's own texts with those the manual page shows.
//
// Adjacent literals are joined as the compiler joins them (across blanks and
// comments); comments and character literals are skipped. Each joined string
// is split at its line feeds and every non-empty piece is printed as one line
// of lowercase hex digits, two a byte.
//
// usage: string_literals FILE
#include <cstdio>
#include <string>

namespace {

bool read_file(const char *path, std::string &text) {
    std::FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes one escape sequence starting after the backslash at text[i];
// returns the index after it.
size_t decode_escape(const std::string &text, size_t i, std::string &out) {
    char c = text[i];
    if (c == 'x') {
        unsigned v = 0;
        ++i;
        while (i < text.size() && hex_value(text[i]) >= 0)
            v = v * 16 + static_cast<unsigned>(hex_value(text[i++]));
        out.push_back(static_cast<char>(v & 0xFF));
        return i;
    }
    if (c >= '0' && c <= '7') {
        unsigned v = 0;
        for (int k = 0; k < 3 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k)
            v = v * 8 + static_cast<unsigned>(text[i++] - '0');
        out.push_back(static_cast<char>(v & 0xFF));
        return i;
    }
    switch (c) {
    case 'n': out.push_back('\n'); break;
    case 't': out.push_back('\t'); break;
    case 'r': out.push_back('\r'); break;
    case 'a': out.push_back('\a'); break;
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    case 'v': out.push_back('\v'); break;
    default: out.push_back(c); break; // \\ \" \' \?
    }
    return i + 1;
}

// Skips blanks and comments from i; returns the index of the next token.
size_t skip_space(const std::string &text, size_t i) {
    for (;;) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                                   text[i] == '\r' || text[i] == '\f' || text[i] == '\v'))
            ++i;
        if (text.compare(i, 2, "//") == 0) {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
        } else {
            return i;
        }
    }
}

// Reads the literal whose opening quote is at text[i]; returns the index
// after its closing quote.
size_t read_literal(const std::string &text, size_t i, std::string &out) {
    ++i;
    while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size())
            i = decode_escape(text, i + 1, out);
        else
            out.push_back(text[i++]);
    }
    return i + 1;
}

void print_pieces(const std::string &s) {
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find('\n', start);
        if (end == std::string::npos)
            end = s.size();
        if (end > start) {
            for (size_t k = start; k < end; ++k)
                std::printf("%02x", static_cast<unsigned char>(s[k]));
            std::printf("\n");
        }
        start = end + 1;
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: string_literals FILE\n");
        return 2;
    }
    std::string text;
    if (!read_file(argv[1], text)) {
        std::fprintf(stderr, "string_literals: cannot read %s\n", argv[1]);
        return 2;
    }
    size_t i = 0;
    while ((i = skip_space(text, i)) < text.size()) {
        if (text[i] == '"') {
            std::string joined;
            do {
                i = read_literal(text, i, joined);
                i = skip_space(text, i);
            } while (i < text.size() && text[i] == '"');
            print_pieces(joined);
        } else if (text[i] == '\'') {
            ++i;
            while (i < text.size() && text[i] != '\'')
                i += text[i] == '\\' ? 2 : 1;
            ++i;
        } else {
            ++i;
        }
    }
    return 0;
}
