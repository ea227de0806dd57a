/*
 * Runs the check on streams over block-cached system files, once process setup has succeeded.
 */
#include "block_cache.h"
#include "check.h"
#include "process.h"
#include "stream.h"

int main(int argc, char **argv) {
    if (process_setup() != 0)
        return check_failed;
    stream_setup(block_cache_over(&system_file_ops));
    int result = check_run(argc, argv);
    stream_exit(result);
}
