// The conversion driver: one whole run from the argument words to the result.
// It owns the two streams, the part name and the origin, and it alone prints:
// exactly one message on the error stream for a failed run, none otherwise.
#ifndef TOVREK_DRIVER_RUN_H
#define TOVREK_DRIVER_RUN_H

#include <cstddef>

enum {
    // Held with its terminator in a 1024-byte buffer, like a line; a longer
    // source is cut to its first 1023 bytes.
    part_name_size = 1024,
};

// argv[0] is the program name, argv[1..argc-1] the argument words.
// 0 on success and for the usage text, -1 on failure (the process status is
// its low eight bits); a number > 0 for a run that a stop (a signal,
// Ctrl-C) ended before its commit point, its part taken back: the stop,
// which the process then ends by (process_end_by_stop). Expects
// stream_setup to have been called.
int run(int argc, char **argv);

// The longest leading stretch of source without a '.', cut to 1023 bytes.
void take_part_name(const char *source, char name[part_name_size]);

#endif
