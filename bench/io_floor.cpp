// The calls a conversion cannot do without, and nothing else: the layout read
// to its end twice in blocks of the block cache's size, then as many bytes as
// the library gets written in blocks of that size, and the library synced.
// The cpu time of a run is the floor under tovrek's own on the same layout:
// what no work on the passes can take away. Run by hand (bench/LOG.md):
//
//   io_floor LAYOUT OUT BYTES [--no-sync]
//
// OUT is replaced by BYTES copies of whatever the last read left; --no-sync
// leaves the sync out, as builds before the journal made none.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const size_t block_size = 64 * 1024;
unsigned char block[block_size];

int read_to_end(int fd) {
    if (lseek(fd, 0, SEEK_SET) != 0)
        return -1;
    ssize_t got;
    while ((got = read(fd, block, block_size)) > 0) {
    }
    return got == 0 ? 0 : -1;
}

int write_bytes(int fd, unsigned long long count) {
    while (count > 0) {
        size_t piece = count < block_size ? static_cast<size_t>(count) : block_size;
        ssize_t put = write(fd, block, piece);
        if (put <= 0)
            return -1;
        count -= static_cast<unsigned long long>(put);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "--no-sync") == 0)) {
        std::fprintf(stderr, "usage: io_floor LAYOUT OUT BYTES [--no-sync]\n");
        return 2;
    }
    bool sync = argc == 4;
    unsigned long long count = std::strtoull(argv[3], nullptr, 10);
    int layout = open(argv[1], O_RDONLY);
    if (layout < 0 || read_to_end(layout) != 0 || read_to_end(layout) != 0 || close(layout) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || write_bytes(out, count) != 0 || (sync && fsync(out) != 0) || close(out) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
