// The bytes a message leaves on the error stream.
#ifndef TOVREK_TEST_SUPPORT_MESSAGE_BYTES_H
#define TOVREK_TEST_SUPPORT_MESSAGE_BYTES_H

#include <string>

// The argument in place of %s, the final line end as CR LF.
std::string message_bytes(const char *format, const std::string &argument = "");

// The same for one of the program's texts, in the Shift-JIS bytes that go
// to a pipe or a file.
template <class program_text>
std::string message_bytes(const program_text &text, const std::string &argument = "") {
    return message_bytes(text.shift_jis, argument);
}

// The text of Shift-JIS (code page 932) bytes in UTF-8, as Windows reads
// them there and as iconv reads them elsewhere; a parenthesized note in place
// of the text when they do not convert, which no text compared with equals.
std::string cp932_to_utf8(const std::string &bytes);

#endif
