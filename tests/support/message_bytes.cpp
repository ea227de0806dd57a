/*
 * Builds the bytes expected for a message and converts Shift-JIS bytes to UTF-8 for comparison,
 * through the Windows API there and through an iconv process elsewhere.
 */
#include "message_bytes.h"

std::string message_bytes(const char *format, const std::string &argument)
{
    std::string text(format);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    // Replaces the last byte whatever it is, so the format must end in a newline: "bad %s\n" with
    // "x" gives "bad x\r\n".
    text.replace(text.size() - 1, 1, "\r\n");
    return text;
}

#ifdef _WIN32
#include <windows.h>

std::string cp932_to_utf8(const std::string &bytes) {
    // MultiByteToWideChar fails on a length of 0, which would look like refused bytes.
    if (bytes.empty())
        return "";
    int size = static_cast<int>(bytes.size());
    // With no output buffer the call only measures; the flag makes invalid bytes fail instead of
    // being replaced.
    int wide = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (wide <= 0)
        return "(code page 932 refused the bytes)";
    std::wstring text(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, bytes.data(), size, &text[0], wide);
    int narrow = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(narrow), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide, &utf8[0], narrow, nullptr, nullptr);
    return utf8;
}
#else
#include <cstdio>

#include "temp_dir.h"

std::string cp932_to_utf8(const std::string &bytes) {
    temp_dir dir;
    std::string path = dir.file("text");
    FILE *out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return "(cannot write the bytes for iconv)";
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    // Closing flushes the buffered bytes, which iconv needs to find in the file.
    std::fclose(out);
    std::string command = "iconv -f CP932 -t UTF-8 < '" + path + "'";
    FILE *in = popen(command.c_str(), "r");
    if (in == nullptr)
        return "(cannot start iconv)";
    std::string text;
    char chunk[256];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        text.append(chunk, n);
    if (pclose(in) != 0)
        return "(iconv refused the bytes of: " + text + ")";
    return text;
}
#endif
