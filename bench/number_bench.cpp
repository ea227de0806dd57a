// The coordinate conversions beside the platform's: format_coordinate (fast and
// reference) against std::to_chars(fixed, 3) and snprintf("%.3f"), and
// parse_coordinate (fast and reference) and parse_coordinate_field against
// std::from_chars and strtod.
//
// The inputs are what the part writer sees: coordinates from 0 to 10000 with
// 0 to 6 decimals minus an origin held in single precision, and the texts of
// such coordinates.
#include "coordinate.h"
#include "reference.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// With 4096 entries the mask is 4095, so a running index of 4096 reads entry 0 again and no index
// falls outside the vectors.
const size_t input_count = 4096; // a power of two, for the cheap index mask

std::vector<std::string> coordinate_texts() {
    // The fixed seed gives the same texts on each call, so runs are comparable and the two input
    // sets below come from the same coordinates.
    std::mt19937_64 random(5);
    std::vector<std::string> texts;
    for (size_t i = 0; i < input_count; i++) {
        std::string s = std::to_string(random() % 10001);
        // A draw of 0 leaves a bare integer such as "127", without a point; trailing zeros, as in
        // "12.50", are kept.
        int decimals = static_cast<int>(random() % 7);
        if (decimals > 0) {
            s += '.';
            for (int d = 0; d < decimals; d++)
                s += static_cast<char>('0' + random() % 10);
        }
        texts.push_back(s);
    }
    return texts;
}

std::vector<double> coordinate_differences() {
    std::vector<std::string> texts = coordinate_texts();
    // The float nearest 12.7 is about 12.69999981, so the text "12.7" leaves a difference of about
    // 0.00000019 rather than 0, and the text "5" gives a negative one, about -7.7.
    const float origin = 12.7f;
    std::vector<double> values;
    for (const std::string &text : texts) {
        double coordinate = parse_coordinate(text.data(), text.size());
        // The subtraction is done on ext values, and only its result becomes the double that the
        // formatters take.
        values.push_back(ext_to_double(ext_sub(ext_from_double(coordinate), ext_from_double(static_cast<double>(origin)))));
    }
    return values;
}

// The values are built on the first call and shared afterwards. Each benchmark calls this before
// its loop, so the building is not timed.
const std::vector<double> &differences() {
    static const std::vector<double> values = coordinate_differences();
    return values;
}

const std::vector<std::string> &texts() {
    static const std::vector<std::string> values = coordinate_texts();
    return values;
}

// The texts as fields of item records, each after its tag and name, all in one
// buffer padded at its end, as parse_coordinate_field reads them.
const std::vector<padded_text> &fields() {
    // Both are static because the spans point into records: the buffer must live as long as they
    // do and stay unchanged once they are taken.
    static std::string records;
    static std::vector<padded_text> spans;
    if (spans.empty()) {
        std::vector<size_t> starts;
        for (const std::string &text : texts()) {
            records += "FLSH:X=";
            // Offsets are kept instead of pointers, since appending may move the buffer. The first
            // text starts at 7, after "FLSH:X=".
            starts.push_back(records.size());
            records += text + ",\r\n";
        }
        // The padding lets a block be read from any byte of the last record too. It is appended
        // before the pointers are taken, as it may also move the buffer.
        records.append(text_padding, '\0');
        for (size_t i = 0; i < starts.size(); i++)
            spans.push_back({records.data() + starts[i], texts()[i].size()});
    }
    return spans;
}

// ---- writing ----

void format_fast(benchmark::State &state) {
    const std::vector<double> &values = differences();
    char out[coordinate_text_size];
    size_t i = 0;
    for (auto _ : state) {
        // DoNotOptimize keeps the returned value alive and ClobberMemory makes the stores to out
        // count as read; otherwise the compiler could drop the work being timed.
        benchmark::DoNotOptimize(format_coordinate(values[i++ & (input_count - 1)], out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(format_fast);

void format_reference(benchmark::State &state) {
    const std::vector<double> &values = differences();
    char out[coordinate_text_size];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_coordinate_reference(values[i++ & (input_count - 1)], out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(format_reference);

void format_to_chars(benchmark::State &state) {
    const std::vector<double> &values = differences();
    char out[coordinate_text_size];
    size_t i = 0;
    for (auto _ : state) {
        std::to_chars_result r = std::to_chars(out, out + sizeof out, values[i++ & (input_count - 1)],
                                               std::chars_format::fixed, 3);
        // The end pointer stands for the result here, as std::to_chars writes no terminating NUL.
        benchmark::DoNotOptimize(r.ptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(format_to_chars);

void format_snprintf(benchmark::State &state) {
    const std::vector<double> &values = differences();
    char out[coordinate_text_size];
    size_t i = 0;
    for (auto _ : state) {
        // This way also interprets the format string on each call and writes a NUL, for which out
        // needs room.
        benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%.3f", values[i++ & (input_count - 1)]));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(format_snprintf);

// ---- reading ----

void parse_fast(benchmark::State &state) {
    const std::vector<std::string> &values = texts();
    size_t i = 0;
    for (auto _ : state) {
        const std::string &s = values[i++ & (input_count - 1)];
        benchmark::DoNotOptimize(parse_coordinate(s.data(), s.size()));
    }
}
BENCHMARK(parse_fast);

// Reads the same texts as parse_fast, but each is followed by a comma and a line end inside one
// large buffer, as in a layout.
void parse_field(benchmark::State &state) {
    const std::vector<padded_text> &values = fields();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(parse_coordinate_field(values[i++ & (input_count - 1)]));
    }
}
BENCHMARK(parse_field);

void parse_reference(benchmark::State &state) {
    const std::vector<std::string> &values = texts();
    size_t i = 0;
    for (auto _ : state) {
        const std::string &s = values[i++ & (input_count - 1)];
        benchmark::DoNotOptimize(parse_coordinate_reference(s.data(), s.size()));
    }
}
BENCHMARK(parse_reference);

void parse_from_chars(benchmark::State &state) {
    const std::vector<std::string> &values = texts();
    size_t i = 0;
    for (auto _ : state) {
        const std::string &s = values[i++ & (input_count - 1)];
        double d;
        std::from_chars_result r = std::from_chars(s.data(), s.data() + s.size(), d);
        // Both the end pointer and the number are kept, so neither part of the conversion can be
        // removed.
        benchmark::DoNotOptimize(r.ptr);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(parse_from_chars);

void parse_strtod(benchmark::State &state) {
    const std::vector<std::string> &values = texts();
    size_t i = 0;
    for (auto _ : state) {
        const std::string &s = values[i++ & (input_count - 1)];
        // std::strtod takes no length and finds the end itself, so it needs the NUL that c_str
        // provides.
        benchmark::DoNotOptimize(std::strtod(s.c_str(), nullptr));
    }
}
BENCHMARK(parse_strtod);

} // namespace

// Supplies main, which runs the benchmarks registered above; it stands outside the unnamed
// namespace because main must be a global function.
BENCHMARK_MAIN();
