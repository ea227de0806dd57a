// The texts the program writes to the error stream: Shift-JIS (code page 932)
// bytes, written as escapes so that the source stays plain ASCII and no editor
// or compiler can re-encode them. The comment above each gives its meaning.
// A %s takes the argument it names, byte for byte as it was given.
#ifndef TOVREK_DRIVER_MESSAGES_H
#define TOVREK_DRIVER_MESSAGES_H

// 出力ファイルを作れません:%s.\n
// Cannot create the output file: (the library argument).
inline constexpr char message_cannot_create_output[] =
    "\x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8D\xEC\x82\xEA\x82\xDC\x82\xB9"
    "\x82\xF1:%s.\n";

// 追記するファイルの末尾が見つかりません:%s.\n
// Cannot find the end of the file to append to: (the library argument).
inline constexpr char message_cannot_find_end[] =
    "\x92\xC7\x8B\x4C\x82\xB7\x82\xE9\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x96\x96\x94\xF6"
    "\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1:%s.\n";

// 入力ファイルを開けません:%s.\n
// Cannot open the input file: (the layout argument).
inline constexpr char message_cannot_open_input[] =
    "\x93\xFC\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8A\x4A\x82\xAF\x82\xDC\x82\xB9"
    "\x82\xF1:%s.\n";

// フォーマットが異常です.\n
// The format is abnormal.
inline constexpr char message_bad_format[] =
    "\x83\x74\x83\x48\x81\x5B\x83\x7D\x83\x62\x83\x67\x82\xAA\x88\xD9\x8F\xED\x82\xC5\x82\xB7.\n";

// 出力ファイルに書き込めません:%s.\n
// Cannot write to the output file: (the library argument).
inline constexpr char message_cannot_write_output[] =
    "\x8F\x6F\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xC9\x8F\x91\x82\xAB\x8D\x9E\x82\xDF"
    "\x82\xDC\x82\xB9\x82\xF1:%s.\n";

// 入力ファイルを読めません:%s.\n
// Cannot read the input file: (the layout argument).
inline constexpr char message_cannot_read_input[] =
    "\x93\xFC\x97\xCD\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1:%s.\n";

// The usage text, one entry a line; each is written followed by a line end.
enum { usage_line_count = 14 };
inline constexpr const char *usage_lines[usage_line_count] = {
    "USAGE:",
    "  tovrek source.pcb destination.lib",
    // "destination"という名前の部品が入ったライブラリファイル
    // a library file holding a part named destination,
    "    \"destination\"\x82\xC6\x82\xA2\x82\xA4\x96\xBC\x91\x4F\x82\xCC\x95\x94\x95\x69\x82\xAA"
    "\x93\xFC\x82\xC1\x82\xBD\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8A\x83\x74\x83\x40\x83\x43"
    "\x83\x8B",
    // destination.libが作られます.
    // destination.lib, is created.
    "    destination.lib\x82\xAA\x8D\xEC\x82\xE7\x82\xEA\x82\xDC\x82\xB7.",
    // "destination"の部分にピリオドは使えません.
    // No period may be used in the destination part.
    "    \"destination\"\x82\xCC\x95\x94\x95\xAA\x82\xC9\x83\x73\x83\x8A\x83\x49\x83\x68\x82\xCD"
    "\x8E\x67\x82\xA6\x82\xDC\x82\xB9\x82\xF1.",
    "",
    "  tovrek source.pcb destination.lib name",
    // "name"という名前の部品が入ったライブラリファイル
    // a library file holding a part named name,
    "    \"name\"\x82\xC6\x82\xA2\x82\xA4\x96\xBC\x91\x4F\x82\xCC\x95\x94\x95\x69\x82\xAA\x93\xFC"
    "\x82\xC1\x82\xBD\x83\x89\x83\x43\x83\x75\x83\x89\x83\x8A\x83\x74\x83\x40\x83\x43\x83\x8B",
    // destination.libが作られます.
    // destination.lib, is created.
    "    destination.lib\x82\xAA\x8D\xEC\x82\xE7\x82\xEA\x82\xDC\x82\xB7.",
    "",
    "  tovrek source.pcb destination.lib name /A",
    // "name"という名前の部品がライブラリファイル
    // the part named name is added to the library file
    "    \"name\"\x82\xC6\x82\xA2\x82\xA4\x96\xBC\x91\x4F\x82\xCC\x95\x94\x95\x69\x82\xAA\x83\x89"
    "\x83\x43\x83\x75\x83\x89\x83\x8A\x83\x74\x83\x40\x83\x43\x83\x8B",
    // destination.libに追加されます.
    // destination.lib.
    "    destination.lib\x82\xC9\x92\xC7\x89\xC1\x82\xB3\x82\xEA\x82\xDC\x82\xB7.",
    "",
};

#endif
