// The program's texts: the Shift-JIS bytes checked once against their
// Japanese text through iconv (through Windows' own code page 932 in the
// Windows build), the UTF-8 ones against the same text; the
// encoding each reaches the error stream in; and the part names taken from
// the arguments.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "message_bytes.h"
#include "messages.h"
#include "run.h"

namespace {


struct text_case {
    program_text text;
    const char *japanese; // UTF-8
};

TEST(messages, are_the_japanese_texts_in_shift_jis) {
    const text_case cases[] = {
        {message_cannot_create_output, "出力ファイルを作れません:%s.\n"},
        {message_cannot_find_end, "追記するファイルの末尾が見つかりません:%s.\n"},
        {message_cannot_open_input, "入力ファイルを開けません:%s.\n"},
        {message_bad_format, "フォーマットが異常です.\n"},
        {message_cannot_write_output, "出力ファイルに書き込めません:%s.\n"},
        {message_cannot_read_input, "入力ファイルを読めません:%s.\n"},
    };
    for (const text_case &c : cases) {
        EXPECT_EQ(cp932_to_utf8(c.text.shift_jis), c.japanese);
        EXPECT_STREQ(c.text.utf8, c.japanese);
    }
}

TEST(usage_text, is_the_fourteen_lines) {
    const char *const japanese[usage_line_count] = {
        "USAGE:",
        "  tovrek source.pcb destination.lib",
        "    \"destination\"という名前の部品が入ったライブラリファイル",
        "    destination.libが作られます.",
        "    \"destination\"の部分にピリオドは使えません.",
        "",
        "  tovrek source.pcb destination.lib name",
        "    \"name\"という名前の部品が入ったライブラリファイル",
        "    destination.libが作られます.",
        "",
        "  tovrek source.pcb destination.lib name /A",
        "    \"name\"という名前の部品がライブラリファイル",
        "    destination.libに追加されます.",
        "",
    };
    for (int i = 0; i < usage_line_count; i++) {
        EXPECT_EQ(cp932_to_utf8(usage_lines_shift_jis[i]), japanese[i]) << "line " << i + 1;
        EXPECT_STREQ(usage_lines_utf8[i], japanese[i]) << "line " << i + 1;
    }
}

struct name_case {
    const char *source;
    std::string name;
};

TEST(part_name, is_the_longest_leading_stretch_without_a_point) {
    const std::string long_source(1500, 'n');
    const name_case cases[] = {
        {"parts.lib", "parts"},
        {"C:\\LIB\\R12.LIB", "C:\\LIB\\R12"},
        {"PARTS.V2.LIB", "PARTS"},
        {"PARTS", "PARTS"},
        {"R1.5", "R1"},
        {"/A", "/A"},
        {"my parts\x83\x70.lib", "my parts\x83\x70"},
        {"lib/dir/x.lib", "lib/dir/x"},
        // a source that begins with a point gives the empty name
        {"..\\LIB\\X.LIB", ""},
        {".R1", ""},
        {"", ""},
        // cut to the 1023 bytes that the name's buffer holds
        {long_source.c_str(), std::string(1023, 'n')},
    };
    for (const name_case &c : cases) {
        char name[part_name_size];
        take_part_name(c.source, name);
        EXPECT_EQ(std::string(name), c.name) << c.source;
    }
}

} // namespace
