// One byte read from a stream, as a line read of one byte takes it: the byte
// 0..255, or -1 when the text has ended (or a read failed). And one byte
// written, as an output of one byte: the byte as 0..255, or -1.
#ifndef TOVREK_TEST_SUPPORT_ONE_BYTE_H
#define TOVREK_TEST_SUPPORT_ONE_BYTE_H

#include "stream.h"

inline int read_one_byte(stream *s) {
    char byte[2];
    if (stream_gets(byte, 2, s) == nullptr)
        return -1;
    return static_cast<unsigned char>(byte[0]);
}

inline int write_one_byte(int byte, stream *s) {
    const char b = static_cast<char>(byte);
    return stream_write(s, &b, 1) == 0 ? static_cast<unsigned char>(b) : -1;
}

#endif
