// parse_coordinate on arbitrary text and format_coordinate on arbitrary
// doubles (and on what parse_coordinate returns). No crash, no undefined
// behaviour, and:
//   - parse_coordinate always gives a finite double, never negative without
//     a '-' in the text; for a plain decimal of at most 19 digits and 27
//     decimals it lies within one unit in the last place of the correctly
//     rounded value (it rounds twice: to 64 bits, then to 53);
//   - format_coordinate writes -?[0-9]+\.[0-9]{3}, or "infinity" for a value
//     that is not finite, returns the count it wrote, never writes "-0.000",
//     and the text read back lies within half a thousandth (or 15 significant
//     digits) of the value;
//   - both agree, byte for byte and bit for bit, with the reference way
//     that their fast paths stand in for;
//   - for the leading run of '.', '/' and digits, as a record's field with
//     its padding after it and nothing readable before it, a bound that
//     coordinate_lies_above finds lies above the minimum and not above the
//     value parse_coordinate_field reads.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bound.h"
#include "coordinate.h"
#include "reference.h"

namespace {

[[noreturn]] void fail(const char *what, const std::string &detail) {
    std::fprintf(stderr, "coordinate_fuzzer: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string show(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g (%a)", v, v);
    return text;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void check_format(double value) {
    char out[coordinate_text_size];
    std::memset(out, 'x', sizeof out);
    int n = format_coordinate(value, out);
    if (n < 5 || n >= coordinate_text_size || out[n] != '\0' || static_cast<int>(std::strlen(out)) != n)
        fail("format_coordinate returned a wrong count", show(value));
    std::string text(out, static_cast<size_t>(n));
    char reference[coordinate_text_size];
    int reference_count = format_coordinate_reference(value, reference);
    if (reference_count != n || text != std::string(reference, static_cast<size_t>(reference_count)))
        fail("format_coordinate disagrees with the reference way",
             show(value) + " -> " + text + " / " + reference);
    if (!std::isfinite(value)) {
        if (text != "infinity") fail("a value that is not finite", show(value) + " -> " + text);
        return;
    }
    size_t at = text[0] == '-' ? 1 : 0;
    size_t digits = at;
    while (at < text.size() && is_digit(text[at])) at++;
    if (at == digits || text.size() != at + 4 || text[at] != '.' || !is_digit(text[at + 1]) ||
        !is_digit(text[at + 2]) || !is_digit(text[at + 3]))
        fail("not -?[0-9]+.[0-9]{3}", show(value) + " -> " + text);
    if (text == "-0.000") fail("a minus sign on zero", show(value));
    if (text[0] == '-' && !(value < 0)) fail("a minus sign on a value that is not negative", show(value));
    if (text.size() > 1 && text[text[0] == '-' ? 1 : 0] == '0' && is_digit(text[text[0] == '-' ? 2 : 1]))
        fail("a leading zero", show(value) + " -> " + text);
    // Read back wider than a double: 15 digits of the largest double lie above it.
    long double back = std::strtold(text.c_str(), nullptr);
    long double error = std::fabs(back - static_cast<long double>(value));
    long double allowed = 0.0005L * (1 + 1e-12L) + std::fabs(static_cast<long double>(value)) * 1e-14L;
    if (std::fabs(value) < 0.0001) {
        if (text != "0.000") fail("a value below 0.0001", show(value) + " -> " + text);
    } else if (!(error <= allowed)) {
        fail("the text is too far from the value", show(value) + " -> " + text);
    }
}

// The longest leading plain decimal, as parse_coordinate reads it: blanks and
// tabs, a sign, digits with at most one point. Empty when it has an exponent
// letter or too many digits for the check.
std::string plain_decimal(const char *text, size_t length) {
    size_t at = 0;
    while (at < length && (text[at] == ' ' || text[at] == '\t')) at++;
    size_t start = at;
    if (at < length && (text[at] == '-' || text[at] == '+')) at++;
    int digit_count = 0, decimals = 0;
    bool point = false;
    for (; at < length; at++) {
        if (is_digit(text[at])) {
            digit_count++;
            if (point) decimals++;
        } else if (text[at] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (at < length && (text[at] == 'e' || text[at] == 'E')) return "";
    if (digit_count == 0 || digit_count > 19 || decimals > 27) return "";
    return std::string(text + start, at - start);
}

void check_parse(const char *text, size_t length) {
    double value = parse_coordinate(text, length);
    std::string shown(text, length);
    double reference = parse_coordinate_reference(text, length);
    if (std::memcmp(&value, &reference, sizeof value) != 0)
        fail("parse_coordinate disagrees with the reference way", shown + " -> " + show(value) + " / " + show(reference));
    if (!std::isfinite(value)) fail("parse_coordinate gave a value that is not finite", shown);
    if (value < 0 && std::memchr(text, '-', length) == nullptr)
        fail("a negative value from text without '-'", shown);
    std::string plain = plain_decimal(text, length);
    if (!plain.empty()) {
        double exact = std::strtod(plain.c_str(), nullptr);
        double above = std::nextafter(exact, INFINITY), below = std::nextafter(exact, -INFINITY);
        if (!(value >= below && value <= above))
            fail("parse_coordinate is off by more than one unit", shown + " -> " + show(value));
    }
    check_format(value);
}

// The field in a block of exactly the bytes the contracts let be read, with
// what followed it in the input (digits, often) in its padding.
void check_bound(const char *text, size_t size) {
    size_t length = 0;
    while (length < size && (is_digit(text[length]) || text[length] == '.' || text[length] == '/')) length++;
    std::string block(text, size);
    block.resize(length + text_padding, '9');
    char *bytes = new char[block.size()];
    std::memcpy(bytes, block.data(), block.size());
    const padded_text field = {bytes, length};
    double value = parse_coordinate_field(field);
    const double minimums[] = {0, value, value / 2, std::nextafter(value, 0.0), std::floor(value),
                               std::floor(value) - 0.5, 1e15};
    for (double minimum : minimums) {
        if (minimum < 0) continue;
        double bound;
        if (coordinate_lies_above(field, minimum, &bound) && !(minimum < bound && bound <= value))
            fail("the first pass's bound breaks its contract", std::string(text, length) + " against " + show(minimum) +
                                                                     ": " + show(bound));
    }
    delete[] bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    check_parse(reinterpret_cast<const char *>(data), size);
    check_bound(reinterpret_cast<const char *>(data), size);
    if (size >= 8) {
        double bits;
        std::memcpy(&bits, data, sizeof bits);
        check_format(bits);
    }
    return 0;
}
