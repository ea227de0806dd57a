// The bytes a message leaves on the error stream.
#ifndef TOVREK_TEST_SUPPORT_MESSAGE_BYTES_H
#define TOVREK_TEST_SUPPORT_MESSAGE_BYTES_H

#include <string>

// The argument in place of %s, the final line end as CR LF.
std::string message_bytes(const char *format, const std::string &argument = "");

#endif
