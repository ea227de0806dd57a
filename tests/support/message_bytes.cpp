/*
 * Fills the first %s, then turns the last byte, whatever it is, into CR LF.
 */
#include "message_bytes.h"

std::string message_bytes(const char *format, const std::string &argument)
{
    std::string text(format);
    size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    text.replace(text.size() - 1, 1, "\r\n");
    return text;
}
