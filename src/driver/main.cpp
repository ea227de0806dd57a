#include "block_cache.h"
#include "posix_process.h"
#include "run.h"
#include "stream.h"

int main(int argc, char **argv) {
    // Without its standard handles the run could write its message into
    // the library that took handle 2's number.
    if (posix_open_standard_handles() != 0)
        return 255;
    // A full pipe or a file-size limit must end the run with its message
    // and the library cut back, not kill it in the middle of a part.
    if (posix_ignore_write_signals() != 0)
        return 255;
    stream_setup(block_cache_over(&posix_file_ops));
    int result = run(argc, argv);
    stream_exit(result);
}
