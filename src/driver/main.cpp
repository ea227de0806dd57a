#include "run.h"
#include "stream.h"

int main(int argc, char **argv) {
    stream_setup(&posix_file_ops);
    int result = run(argc, argv);
    stream_exit(result);
}
