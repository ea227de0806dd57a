#include "run.h"
#include "stream.h"

int main(int argc, char **argv) {
    // Without its standard handles the run could write its message into
    // the library that took handle 2's number.
    if (posix_open_standard_handles() != 0)
        return 255;
    stream_setup(&posix_file_ops);
    int result = run(argc, argv);
    stream_exit(result);
}
