// The program's own texts (messages, usage texts, the lines of a report) as
// they reach a standard stream. Each is held in two encodings and written in
// the one its reader reads: Shift-JIS (code page 932), the programs' own
// bytes, which a pipe, a file or a log always gets, so that scripts see the
// same bytes on every machine; UTF-8 on a POSIX terminal whose locale reads
// UTF-8 or names no character set of its own (C, POSIX, none set), as
// current runtimes take such a terminal to read; and on a Windows console
// the text itself, through the console's own call for wide characters, so
// that any console with a Japanese font shows it whatever its code page
// (Windows looks at no LANG). Bytes a program was given (a file name, a part
// name) are written as they are; a console reads them in the system's code
// page, as Windows handed them over.
#ifndef TOVREK_TEXTFILE_PROGRAM_TEXT_H
#define TOVREK_TEXTFILE_PROGRAM_TEXT_H

#include <cstddef>

#include "stream.h"

struct program_text {
    const char *shift_jis;
    const char *utf8;
};

// One piece of an output: the program's own text, or (text nullptr) length
// bytes it was given.
struct text_piece {
    const program_text *text;
    const char *bytes;
    size_t length;
};

enum text_form {
    text_in_shift_jis,
    text_in_utf8,
    text_to_console, // a Windows console, which takes the text as wide characters
};

// The form the program's texts take on the stream (see above); Shift-JIS
// for any stream but a terminal or a console.
text_form program_text_form(stream *s);

// The pieces as one output, in the stream's form; the text of a piece in
// that form (the console's is UTF-8 before it is widened). A LF goes out as
// the stream writes it, CR LF. 0, or -1.
int print_pieces(stream *s, const text_piece *pieces, size_t count);

// The text with each %s replaced by the next argument, byte for byte as
// given (no other conversion). 0, or -1.
// At most six arguments.
int print_program_text(stream *s, const program_text &text, const char *a = nullptr, const char *b = nullptr,
                       const char *c = nullptr, const char *d = nullptr, const char *e = nullptr,
                       const char *f = nullptr);

// ---- the system's part (posix_console.cpp, win32_console.cpp) ----

// The form of a terminal or console the stream is on, or Shift-JIS.
text_form system_text_form(stream *s);
// Writes the pieces, each converted from its encoding (UTF-8 for the
// program's text, the system's code page for given bytes), with a LF as CR
// LF, to the console the stream is on, in one call. 0, or -1 (the caller
// then writes them as Shift-JIS bytes). Only a system with such a console
// is ever asked.
int write_to_console(stream *s, const text_piece *pieces, size_t count);

#endif
