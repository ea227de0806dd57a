// The byte sum a reading takes of every block it reads: add_bytes (whole
// words in lanes, several at a time) against its reference way, a byte at
// a time, on blocks of a stream's size and on pieces that begin and end
// inside a word.
#include "byte_sum.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

const size_t block_count = 16;
const size_t block_size = 1024;

std::vector<unsigned char> random_blocks() {
    std::mt19937 random(29);
    std::vector<unsigned char> bytes(block_count * block_size + 8);
    for (unsigned char &b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

template <void (*add)(byte_sum *, const unsigned char *, size_t)>
void bm_sum(benchmark::State &state) {
    std::vector<unsigned char> bytes = random_blocks();
    size_t piece = static_cast<size_t>(state.range(0));
    byte_sum sum{};
    size_t i = 0;
    for (auto _ : state) {
        add(&sum, bytes.data() + (i % block_count) * block_size, piece);
        i++;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(piece));
}

BENCHMARK(bm_sum<add_bytes>)->Name("add_bytes")->Arg(1024)->Arg(1021);
BENCHMARK(bm_sum<add_bytes_one_at_a_time>)->Name("add_bytes_one_at_a_time")->Arg(1024)->Arg(1021);

} // namespace

BENCHMARK_MAIN();
