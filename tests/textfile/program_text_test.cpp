// The program's texts as they reach a stream: each %s filled with its
// argument byte for byte, the text in the encoding the stream's reader reads,
// and outputs longer than one gathering written whole.
#include <gtest/gtest.h>

#include <string>

#include "environment.h"
#include "memory_files.h"
#include "program_text.h"
#include "stream.h"

namespace {

// "部品" in Shift-JIS and in UTF-8.
const program_text parts = {"\x95\x94\x95\x69:%s,%s\n", "\xE9\x83\xA8\xE5\x93\x81:%s,%s\n"};

std::string printed_to(const char *path, const program_text &text, const char *a, const char *b) {
    stream *s = stream_open(path, "w");
    EXPECT_NE(s, nullptr);
    EXPECT_EQ(print_program_text(s, text, a, b), 0);
    EXPECT_EQ(stream_close(s), 0);
    return memory_file_get(path);
}

struct filling_case {
    const char *shows;
    const char *a, *b;
    std::string expected; // in Shift-JIS
};

TEST(program_text, fills_each_argument_in_as_its_bytes) {
    const filling_case cases[] = {
        {"two arguments in their places", "R1", "x.lib", "\x95\x94\x95\x69:R1,x.lib\r\n"},
        {"a %s inside an argument stays as it is", "%s", "%s%s", "\x95\x94\x95\x69:%s,%s%s\r\n"},
        {"a missing argument is empty", "R1", nullptr, "\x95\x94\x95\x69:R1,\r\n"},
        {"Shift-JIS bytes of a name pass unchanged", "\x83\x70", "\x81\x5C", "\x95\x94\x95\x69:\x83\x70,\x81\x5C\r\n"},
    };
    for (const filling_case &c : cases) {
        SCOPED_TRACE(c.shows);
        memory_streams_reset();
        EXPECT_EQ(printed_to("out.txt", parts, c.a, c.b), c.expected);
    }
}

// An output longer than what is gathered before a write still goes out
// whole and in order.
TEST(program_text, writes_a_long_output_whole) {
    memory_streams_reset();
    const std::string long_name(20000, 'n');
    EXPECT_EQ(printed_to("out.txt", parts, long_name.c_str(), "end"),
              "\x95\x94\x95\x69:" + long_name + ",end\r\n");
}

#ifndef _WIN32
struct form_case {
    const char *shows;
    const char *lc_all, *lang;
    bool terminal;
    text_form form;
};

TEST(program_text, takes_the_form_of_a_posix_terminal_from_its_locale) {
    const form_case cases[] = {
        {"a file, in a UTF-8 locale", nullptr, "ja_JP.UTF-8", false, text_in_shift_jis},
        {"a terminal, in a UTF-8 locale", nullptr, "ja_JP.UTF-8", true, text_in_utf8},
        {"a terminal, no locale set", nullptr, nullptr, true, text_in_utf8},
        {"a terminal, the C locale", "C", "ja_JP.SJIS", true, text_in_utf8},
        {"a terminal, a Shift-JIS locale", nullptr, "ja_JP.SJIS", true, text_in_shift_jis},
    };
    for (const form_case &c : cases) {
        SCOPED_TRACE(c.shows);
        set_environment("LC_ALL", c.lc_all);
        set_environment("LC_CTYPE", nullptr);
        set_environment("LANG", c.lang);
        memory_streams_reset();
        if (c.terminal)
            memory_file_make_terminal("tty");
        stream *s = stream_open("tty", "w");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(program_text_form(s), c.form);
        EXPECT_EQ(print_program_text(s, parts, "a", "b"), 0);
        EXPECT_EQ(stream_close(s), 0);
        EXPECT_EQ(memory_file_get("tty"),
                  c.form == text_in_utf8 ? "\xE9\x83\xA8\xE5\x93\x81:a,b\r\n" : "\x95\x94\x95\x69:a,b\r\n");
    }
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"})
        set_environment(variable, nullptr);
}
#endif

} // namespace
