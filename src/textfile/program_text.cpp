// The program's texts in the form their reader reads: the choice is the
// system's (posix_console.cpp, win32_console.cpp), the writing here.
#include <cstring>

#include "program_text.h"

namespace {

const char *text_in(text_form form, const program_text &text) {
    return form == text_in_shift_jis ? text.shift_jis : text.utf8;
}

// What one output may hold gathered before it is written in one go; a
// longer one is written in several, each of them whole bytes.
enum { gathered_size = 8192 };

struct gathering {
    stream *s;
    char bytes[gathered_size];
    size_t length;
    int failed;
};

void write_gathered(gathering *g) {
    if (g->length > 0 && stream_write(g->s, g->bytes, g->length) != 0)
        g->failed = 1;
    g->length = 0;
}

void gather(gathering *g, const char *bytes, size_t length) {
    while (length > 0) {
        if (g->length == gathered_size)
            write_gathered(g);
        size_t n = gathered_size - g->length < length ? gathered_size - g->length : length;
        std::memcpy(g->bytes + g->length, bytes, n);
        g->length += n;
        bytes += n;
        length -= n;
    }
}

} // namespace

text_form program_text_form(stream *s) {
    return system_text_form(s);
}

int print_pieces(stream *s, const text_piece *pieces, size_t count) {
    text_form form = program_text_form(s);
    if (form == text_to_console) {
        stream_flush(s);
        if (write_to_console(s, pieces, count) == 0)
            return 0;
        form = text_in_shift_jis;
    }
    static gathering g;
    g.s = s;
    g.length = 0;
    g.failed = 0;
    for (size_t i = 0; i < count; i++) {
        const text_piece &p = pieces[i];
        if (p.text != nullptr) {
            const char *t = text_in(form, *p.text);
            gather(&g, t, std::strlen(t));
        } else {
            gather(&g, p.bytes, p.length);
        }
    }
    write_gathered(&g);
    return g.failed ? -1 : 0;
}

int print_program_text(stream *s, const program_text &text, const char *a, const char *b, const char *c,
                       const char *d, const char *e, const char *f) {
    // The text split at each %s into pieces of the program's own text (both
    // encodings split alike) and the arguments between them.
    enum { most_arguments = 6, most_pieces = 2 * most_arguments + 1, most_length = 512 };
    const char *arguments[most_arguments] = {a, b, c, d, e, f};
    program_text runs[most_pieces];
    char run_text[2][most_pieces][most_length];
    text_piece pieces[most_pieces];
    size_t count = 0;
    const char *from[2] = {text.shift_jis, text.utf8};
    int argument = 0;
    for (;;) {
        const char *end[2];
        for (int e = 0; e < 2; e++) {
            end[e] = std::strstr(from[e], "%s");
            size_t n = end[e] != nullptr ? static_cast<size_t>(end[e] - from[e]) : std::strlen(from[e]);
            if (n >= most_length)
                n = most_length - 1;
            std::memcpy(run_text[e][count], from[e], n);
            run_text[e][count][n] = '\0';
        }
        runs[count] = {run_text[0][count], run_text[1][count]};
        pieces[count] = {&runs[count], nullptr, 0};
        count++;
        if (end[0] == nullptr || end[1] == nullptr || argument == most_arguments || count == most_pieces)
            break;
        const char *given = arguments[argument++];
        if (given == nullptr)
            given = "";
        pieces[count++] = {nullptr, given, std::strlen(given)};
        from[0] = end[0] + 2;
        from[1] = end[1] + 2;
    }
    return print_pieces(s, pieces, count);
}
