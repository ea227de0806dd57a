// Padded text: a text with bytes after it that may be read though they are no
// part of it, so that a scan may load a word or a block at a time from any of
// its bytes without first testing where the text ends.
#ifndef TOVREK_BYTES_PADDED_TEXT_H
#define TOVREK_BYTES_PADDED_TEXT_H

#include <cstddef>

// A block of sixteen bytes, the most one load takes, may be read from any
// byte of a padded text and from the byte after it.
enum { text_padding = 16 };

// The text_padding bytes from text + length on may be read; what they hold is
// not said (the next bytes of a buffer, or zeros).
struct padded_text {
    const char *text;
    size_t length;
};

// A buffer of size bytes and text_padding more that nothing writes, every
// byte set when it is made: any text stored in bytes is padded.
template <size_t size>
struct padded_buffer {
    char bytes[size] = {};
    char padding[text_padding] = {};
};

#endif
