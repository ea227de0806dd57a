/*
 * Runs one conversion, whose result or stop ends the process.
 */
#include "block_cache.h"
#include "process.h"
#include "run.h"
#include "stream.h"

int main(int argc, char **argv) {
    if (process_setup() != 0)
        return 255;
    stream_setup(block_cache_over(&system_file_ops));
    int result = run(argc, argv);
    if (result > 0) {
        // A stop bypasses stream_exit, so the streams finish here.
        stream_finish();
        process_end_by_stop(result);
    }
    stream_exit(result);
}
