// The software extended arithmetic: a few hand-checked rows, and a
// differential run against the x87 long double, bit pattern for bit pattern.
//
// The differential run takes TOVREK_SOFT_DIFF_COUNT operand pairs per
// operation (default below, sized for CI) and TOVREK_SOFT_DIFF_SEED to start a
// different random sequence, so that a long campaign can be spread over
// processes:  TOVREK_SOFT_DIFF_COUNT=100000000 TOVREK_SOFT_DIFF_SEED=7 ...
#include "extended.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

namespace {

// Takes the raw fields as they are, without normalising or checking, so a row can name encodings
// that arithmetic does not deliver, such as unnormals. The low 15 bits of sign_exponent are the
// exponent with a bias of 16383, the top bit is the sign: bits(0x3FFE, top) is 0.5.
soft_extended bits(uint16_t sign_exponent, uint64_t significand) {
    soft_extended r;
    r.significand = significand;
    r.sign_exponent = sign_exponent;
    return r;
}

// The widening test compares against this text, so its layout is part of the expected values
// there.
std::string hex(soft_extended a) {
    char text[32];
    std::snprintf(text, sizeof text, "%04x:%016" PRIx64, a.sign_exponent, a.significand);
    return text;
}

// Results are compared through their bits because == would call -0 equal to +0 and a NaN unequal
// to itself.
uint64_t double_bits(double d) {
    uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

double double_from(uint64_t u) {
    double d;
    std::memcpy(&d, &u, sizeof d);
    return d;
}

std::string hex_double(double d) {
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, double_bits(d));
    return text;
}

// Compares encodings, not values: +0 and -0 differ, a NaN matches itself, and a pseudo-denormal
// differs from its normal form even though soft_compare calls those two equal.
bool same(soft_extended a, soft_extended b) {
    return a.significand == b.significand && a.sign_exponent == b.sign_exponent;
}

// The exponent field shared by infinities and NaNs; the largest finite values have 0x7FFE.
const uint16_t max_field = 0x7FFF;
// The leading significand bit, which this format stores explicitly where a double implies it. With
// a nonzero exponent field, a clear bit here makes the encoding invalid.
const uint64_t top = 0x8000000000000000ULL;

// ---- hand-checked rows ---------------------------------------------------------

struct binary_row {
    const char* shows;
    char op;
    soft_extended a, b, expected;
};

// Any character other than the first three divides. native_apply must map the characters the same
// way, or the differential run compares different operations.
soft_extended apply(char op, soft_extended a, soft_extended b) {
    switch (op) {
    case '+': return soft_add(a, b);
    case '-': return soft_sub(a, b);
    case '*': return soft_mul(a, b);
    default: return soft_div(a, b);
    }
}

TEST(soft_extended_rows, arithmetic_results) {
    // With exponent field 0 the last significand bit weighs 2^(-16382-63), which is 2^-16445.
    const soft_extended smallest_denormal = bits(0x0000, 1);
    const soft_extended largest = bits(0x7FFE, 0xFFFFFFFFFFFFFFFFULL);
    const soft_extended half = bits(0x3FFE, top);
    // The small operands are placed by their exponent field. The last place of the largest value
    // weighs 2^(16383-63) = 2^16320, so half of it is 2^16319, whose field is 16319 + 16383 =
    // 0x7FBE. In the same way 0x3FBF is 2^-64, half the last place of 1.
    const binary_row rows[] = {
        {"1/3 rounds up in the last bit", '/', soft_from_int(1), soft_from_int(3),
         bits(0x3FFD, 0xAAAAAAAAAAAAAAABULL)},
        {"1/10 rounds up", '/', soft_from_int(1), soft_from_int(10),
         bits(0x3FFB, 0xCCCCCCCCCCCCCCCDULL)},
        {"2^-16445 is the smallest denormal: twice it is exact", '+', smallest_denormal,
         smallest_denormal, bits(0x0000, 2)},
        {"half the smallest denormal is a tie, to even zero", '*', smallest_denormal, half,
         bits(0x0000, 0)},
        {"1.5 times the smallest denormal is a tie, to even 2", '*', bits(0x0000, 3), half,
         bits(0x0000, 2)},
        {"a negative tie to zero keeps its sign", '*', bits(0x8000, 1), half, bits(0x8000, 0)},
        {"a denormal sum that reaches the normal range gets exponent field 1", '+',
         bits(0x0000, 0x7FFFFFFFFFFFFFFFULL), smallest_denormal, bits(0x0001, top)},
        {"the smallest normal halved is an exact denormal", '*', bits(0x0001, top), half,
         bits(0x0000, 0x4000000000000000ULL)},
        {"a pseudo-denormal reads as exponent 1 and comes out normal", '+', bits(0x0000, top),
         bits(0x0000, 0), bits(0x0001, top)},
        {"largest plus half an ulp: tie, odd significand, overflows", '+', largest,
         bits(0x7FBE, top), bits(max_field, top)},
        {"largest plus less than half an ulp stays", '+', largest,
         bits(0x7FBD, 0xFFFFFFFFFFFFFFFFULL), largest},
        {"largest times two overflows", '*', largest, soft_from_int(2), bits(max_field, top)},
        {"largest minus itself is +0", '-', largest, largest, bits(0x0000, 0)},
        {"-0 + -0 is -0", '+', bits(0x8000, 0), bits(0x8000, 0), bits(0x8000, 0)},
        {"-0 - +0 is -0", '-', bits(0x8000, 0), bits(0x0000, 0), bits(0x8000, 0)},
        {"x + -x is +0", '+', soft_from_int(-5), soft_from_int(5), bits(0x0000, 0)},
        {"1 + 2^-64 is a tie, to even 1", '+', soft_from_int(1), bits(0x3FBF, top),
         soft_from_int(1)},
        {"(1 + 2^-63) + 2^-64 is a tie, to even upwards", '+', bits(0x3FFF, top | 1),
         bits(0x3FBF, top), bits(0x3FFF, top | 2)},
        {"1 - 2^-65 is a tie, to even 1", '-', soft_from_int(1), bits(0x3FBE, top),
         soft_from_int(1)},
        {"1 - 2^-64 is exact below 1", '-', soft_from_int(1), bits(0x3FBF, top),
         bits(0x3FFE, 0xFFFFFFFFFFFFFFFFULL)},
        {"division by zero gives infinity with the xor sign", '/', soft_from_int(-1),
         bits(0x0000, 0), bits(0xFFFF, top)},
        {"0/0 is the default NaN", '/', bits(0x0000, 0), bits(0x8000, 0),
         bits(0xFFFF, 0xC000000000000000ULL)},
        {"inf - inf is the default NaN", '-', bits(max_field, top), bits(max_field, top),
         bits(0xFFFF, 0xC000000000000000ULL)},
        {"0 * inf is the default NaN", '*', bits(0x0000, 0), bits(0xFFFF, top),
         bits(0xFFFF, 0xC000000000000000ULL)},
        {"a signaling NaN comes out quieted", '+', bits(0x7FFF, top | 5), soft_from_int(1),
         bits(0x7FFF, 0xC000000000000005ULL)},
        {"of two NaNs the larger significand wins", '*', bits(0x7FFF, 0xC000000000000001ULL),
         bits(0xFFFF, 0xC000000000000002ULL), bits(0xFFFF, 0xC000000000000002ULL)},
        {"a quiet NaN beats a signaling NaN", '-', bits(0xFFFF, top | 9),
         bits(0x7FFF, 0xC000000000000001ULL), bits(0x7FFF, 0xC000000000000001ULL)},
        {"of two equal NaNs the positive one wins", '/', bits(0xFFFF, 0xC000000000000003ULL),
         bits(0x7FFF, 0xC000000000000003ULL), bits(0x7FFF, 0xC000000000000003ULL)},
        {"an unnormal is an invalid operand", '+', bits(0x3FFF, 0x4000000000000000ULL),
         soft_from_int(1), bits(0xFFFF, 0xC000000000000000ULL)},
        {"a pseudo-NaN is invalid even beside a NaN", '*', bits(0x7FFF, 1),
         bits(0x7FFF, 0xC000000000000001ULL), bits(0xFFFF, 0xC000000000000000ULL)},
    };
    for (const binary_row& row : rows) {
        // The check below uses same() rather than soft_compare, so the sign of a zero and the
        // payload of a NaN count too.
        soft_extended got = apply(row.op, row.a, row.b);
        EXPECT_TRUE(same(got, row.expected))
            << row.shows << ": " << hex(row.a) << " " << row.op << " " << hex(row.b) << " = "
            << hex(got) << ", expected " << hex(row.expected);
    }
}

struct to_double_row {
    const char* shows;
    soft_extended value;
    uint64_t expected;
};

TEST(soft_extended_rows, to_double) {
    // A double keeps 53 of the 64 significand bits and drops 11, so 0x400 is exactly half of the
    // last kept place and 0x800 is that place itself. For top | 0xC00 the kept part is odd and the
    // rest is a half: it rounds up to 0x1000, two places of the double, hence the ending 2.
    const to_double_row rows[] = {
        {"1/10 in extended rounds to the double 0.1", bits(0x3FFB, 0xCCCCCCCCCCCCCCCDULL),
         0x3FB999999999999AULL},
        {"a tie at bit 53 with an even result rounds down", bits(0x3FFF, top | 0x400),
         0x3FF0000000000000ULL},
        {"a tie at bit 53 with an odd result rounds up", bits(0x3FFF, top | 0xC00),
         0x3FF0000000000002ULL},
        {"just over a tie rounds up", bits(0x3FFF, top | 0x401), 0x3FF0000000000001ULL},
        {"2^-1074 is the smallest subnormal double", bits(0x3BCD, top), 0x0000000000000001ULL},
        {"2^-1075 is a tie, to even zero", bits(0x3BCC, top), 0x0000000000000000ULL},
        {"just over 2^-1075 rounds up to the smallest subnormal",
         bits(0x3BCC, top | 1), 0x0000000000000001ULL},
        {"1.5 * 2^-1074 is a tie, to even 2 * 2^-1074", bits(0x3BCD, 0xC000000000000000ULL),
         0x0000000000000002ULL},
        {"a negative value underflowing to zero keeps its sign", bits(0xBBC0, top),
         0x8000000000000000ULL},
        {"a subnormal rounding up to the smallest normal", bits(0x3C00, 0xFFFFFFFFFFFFFFFFULL),
         0x0010000000000000ULL},
        {"2^-16445 underflows to zero", bits(0x0000, 1), 0x0000000000000000ULL},
        {"the largest extended overflows to infinity", bits(0x7FFE, 0xFFFFFFFFFFFFFFFFULL),
         0x7FF0000000000000ULL},
        {"largest double plus under half an ulp stays",
         bits(0x43FE, 0xFFFFFFFFFFFFFBFFULL), 0x7FEFFFFFFFFFFFFFULL},
        {"largest double plus half an ulp overflows", bits(0xC3FE, 0xFFFFFFFFFFFFFC00ULL),
         0xFFF0000000000000ULL},
        {"a NaN keeps its top payload bits, quieted", bits(0xFFFF, top | 0x801),
         0xFFF8000000000001ULL},
        {"an unnormal becomes the default NaN", bits(0x3FFF, 1), 0xFFF8000000000000ULL},
    };
    for (const to_double_row& row : rows) {
        double got = soft_to_double(row.value);
        EXPECT_EQ(double_bits(got), row.expected)
            << row.shows << ": " << hex(row.value) << " gave " << hex_double(got);
    }
}

TEST(soft_extended_rows, widening_is_exact) {
    // The 53 significand bits move up by 11 and the exponent field grows by 16383 - 1023 = 0x3C00:
    // for 0.1, 0x3FB becomes 0x3FFB.
    EXPECT_EQ(hex(soft_from_double(0.1)), "3ffb:ccccccccccccd000") << "0.1";
    EXPECT_EQ(hex(soft_from_double(-0.0)), "8000:0000000000000000");
    EXPECT_EQ(hex(soft_from_double(double_from(1))), "3bcd:8000000000000000")
        << "the smallest subnormal double is normal in extended";
    // The largest subnormal has 52 one bits. Normalised, they fill the top of the significand and
    // leave 12 zero bits, and the leading one weighs 2^-1023, so the field is 0x3C00.
    EXPECT_EQ(hex(soft_from_double(double_from(0x000FFFFFFFFFFFFFULL))),
              "3c00:fffffffffffff000");
    EXPECT_EQ(hex(soft_from_double(std::numeric_limits<double>::max())),
              "43fe:fffffffffffff800");
    // The payload 1 moves up 11 bits to 0x800, and quieting sets bit 62 as well.
    EXPECT_EQ(hex(soft_from_double(double_from(0x7FF0000000000001ULL))),
              "7fff:c000000000000800")
        << "a signaling NaN is quieted on the way in";
    EXPECT_EQ(hex(soft_from_int(0)), "0000:0000000000000000");
    // 9 is 1001 in binary with its leading bit at 2^3, so the field is 0x3FFF + 3 = 0x4002.
    EXPECT_EQ(hex(soft_from_int(9)), "4002:9000000000000000");
    // The magnitude 2^31 does not fit in an int, so a conversion that negated the int first would
    // overflow here.
    EXPECT_EQ(hex(soft_from_int(std::numeric_limits<int>::min())), "c01e:8000000000000000");
    EXPECT_EQ(hex(soft_from_int(std::numeric_limits<int>::max())), "401d:fffffffe00000000");
    // Round trips through double are exact for every double.
    EXPECT_EQ(double_bits(soft_to_double(soft_from_double(0.1))), double_bits(0.1));
}

// soft_compare gives -1, 0 or 1 for ordered operands and 2 for unordered ones. An invalid encoding
// counts as unordered, even against itself.
TEST(soft_extended_rows, compare) {
    const soft_extended nan = bits(0x7FFF, 0xC000000000000000ULL);
    const soft_extended unnormal = bits(0x3FFF, 0x4000000000000000ULL);
    const soft_extended infinity = bits(0x7FFF, top);
    struct row {
        soft_extended a, b;
        int expected;
    } rows[] = {
        {bits(0x0000, 0), bits(0x8000, 0), 0},
        {soft_from_int(1), soft_from_int(2), -1},
        {soft_from_int(-1), soft_from_int(-2), 1},
        {soft_from_int(-1), bits(0x0000, 0), -1},
        {bits(0x0000, 1), bits(0x8000, 0), 1},
        {bits(0x0000, top), bits(0x0001, top), 0},  // pseudo-denormal equals its normal form
        {bits(0x3FFF, top), bits(0x3FFF, top | 1), -1},
        {soft_neg(infinity), infinity, -1},
        {infinity, infinity, 0},
        {infinity, bits(0x7FFE, 0xFFFFFFFFFFFFFFFFULL), 1},
        {nan, nan, 2},
        {nan, soft_from_int(1), 2},
        {unnormal, unnormal, 2},
    };
    for (const auto& r : rows)
        EXPECT_EQ(soft_compare(r.a, r.b), r.expected) << hex(r.a) << " vs " << hex(r.b);
    EXPECT_EQ(hex(soft_neg(nan)), "ffff:c000000000000000") << "negation only flips the sign";
}

// ---- differential run against the x87 ------------------------------------------

#if (defined(__x86_64__) || defined(__i386__)) && defined(__LDBL_MANT_DIG__) && \
    __LDBL_MANT_DIG__ == 64
const bool native_is_x87 = true;
#else
const bool native_is_x87 = false;
#endif

// Declared ahead because the precision check below needs it before its definition.
long double to_native(soft_extended a);

// The x87 rounds to its precision-control setting, 64 bits by default on
// Linux but 53 on some other systems; the comparison needs 64.
bool native_has_64_bits() {
    // Volatile makes the addition happen at run time under the current control word; a folded one
    // would say nothing about the setting.
    volatile long double one = 1.0L;
    volatile long double last_bit = to_native(bits(0x3FC0, top));  // 2^-63
    // 1 + 2^-63 needs all 64 significand bits. At 53 bits the sum rounds back to 1 and the answer
    // is false.
    return one + last_bit != one;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, which
// must therefore return void. The format is checked first, since the precision check already
// relies on the x87 byte layout. It expands to two statements, so it needs a block around it.
#define SKIP_WITHOUT_NATIVE()                                                     \
    if (!native_is_x87) GTEST_SKIP() << "long double is not the x87 format here"; \
    if (!native_has_64_bits()) GTEST_SKIP() << "the x87 is not set to 64-bit precision"

long double to_native(soft_extended a) {
    // The value takes ten bytes, significand first and then sign and exponent; the rest of a long
    // double is padding, which starts as zero here so that no indeterminate bytes are copied.
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &a.significand, 8);
    std::memcpy(bytes + 8, &a.sign_exponent, 2);
    long double r;
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

// Reads only the ten value bytes. The padding may hold anything and must not reach the comparison.
soft_extended from_native(long double x) {
    unsigned char bytes[sizeof(long double)];
    std::memcpy(bytes, &x, sizeof x);
    soft_extended r;
    std::memcpy(&r.significand, bytes, 8);
    std::memcpy(&r.sign_exponent, bytes + 8, 2);
    return r;
}

// An unset or empty variable gives the fallback. Text that does not begin with a number reads as
// 0, which as a count means a run without pairs.
uint64_t environment_number(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 10);
}

// Six million pairs and values over all operations: well under a second at -O2
// on a current machine.
uint64_t pair_count() { return environment_number("TOVREK_SOFT_DIFF_COUNT", 1000000); }
uint64_t seed() { return environment_number("TOVREK_SOFT_DIFF_SEED", 1); }

// The state is the whole generator: the same starting value replays the same sequence of next(),
// so a printed seed is enough to repeat a run.
struct random_bits {
    uint64_t state;
    uint64_t next() {  // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1, and n must be positive. The slight bias of the remainder does not matter
    // for choosing cases.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Both ends are included: between(-70, 70) chooses among 141 values.
    int between(int low, int high) { return low + below(high - low + 1); }
};

uint16_t with_sign(random_bits& r, int field) {
    return static_cast<uint16_t>((r.next() & 1 ? 0x8000 : 0) | (field & 0x7FFF));
}

// A significand with its leading bit, of random length: short significands make
// exact products and ties at the rounding point.
uint64_t normal_significand(random_bits& r) {
    uint64_t s = r.next() | top;
    // One draw in four shortens the significand, one makes long runs, and the other two keep it
    // fully random.
    switch (r.below(4)) {
    case 0: {
        int length = r.between(1, 64);
        // Keeps the leading length bits: a length of 53 clears the low 11 and leaves a significand
        // that a double holds exactly.
        if (length < 64) s &= ~((1ULL << (64 - length)) - 1);
        s |= top;
        break;
    }
    case 1:  // long runs of ones or zeros next to the rounding bit
        // Bits 8 to 62 become all ones or all zeros while the low eight stay random, so a carry
        // from rounding can run through the whole significand, or a subtraction can borrow through
        // it.
        s = r.next() & 1 ? (s | 0x7FFFFFFFFFFFFF00ULL) : (s & 0x80000000000000FFULL);
        break;
    default:
        break;
    }
    return s;
}

// The encodings with rules of their own, valid or not; the last case takes any bits at all.
// normal_value, by contrast, gives only finite nonzero values in valid encodings.
soft_extended special_value(random_bits& r) {
    switch (r.below(9)) {
    case 0: return bits(with_sign(r, 0), 0);
    case 1: return bits(with_sign(r, 0x7FFF), top);
    // The second shift keeps the random payload below the two leading bits. It is separate because
    // a single shift could reach 64 or more, which is undefined.
    case 2: return bits(with_sign(r, 0x7FFF), 0xC000000000000000ULL | (r.next() >> r.below(64) >> 2));
    // Bit 62 stays clear, which makes the NaN signaling, and the final 1 keeps the payload from
    // being zero, which would be an infinity.
    case 3: return bits(with_sign(r, 0x7FFF), top | ((r.next() >> 2) | 1));  // signaling
    case 4: return bits(with_sign(r, 0x7FFF), (r.next() >> 1) | 0);          // pseudo-NaN/infinity
    case 5: return bits(with_sign(r, r.between(1, 0x7FFE)), r.next() >> 1);  // unnormal
    case 6: return bits(with_sign(r, 0), r.next() >> r.below(64));           // denormal
    case 7: return bits(with_sign(r, 0), r.next() | top);                    // pseudo-denormal
    default: return bits(with_sign(r, r.between(0, 0x7FFF)), r.next());     // any encoding
    }
}

// The field may lie outside the normal range, so callers can aim at an exponent without checking
// it. Below 1 the value becomes a denormal, above 0x7FFE it is held at the largest finite
// exponent.
soft_extended normal_value(random_bits& r, int field) {
    if (field < 1) {  // below the normal range: the denormal of that exponent
        uint64_t s = normal_significand(r);
        int shift = 1 - field;
        // Field 0 shifts by 1 and field -62 by 63, which leaves only the last bit. From 64 on the
        // shift would be undefined, and the smallest denormal stands in so that the value is never
        // zero.
        return bits(with_sign(r, 0), shift >= 64 ? 1 : s >> shift);
    }
    if (field > 0x7FFE) field = 0x7FFE;
    return bits(with_sign(r, field), normal_significand(r));
}

// The leading 64 bits of b * (q + 1/2): dividing them by b comes within a
// hair of a tie.
uint64_t near_tie_product(uint64_t b, uint64_t q) {
    // The 128-bit product is built from four products of 32-bit halves.
    uint64_t b_high = b >> 32, b_low = b & 0xFFFFFFFF, q_high = q >> 32, q_low = q & 0xFFFFFFFF;
    uint64_t low = b_low * q_low;
    uint64_t middle_1 = b_high * q_low, middle_2 = b_low * q_high;
    uint64_t high = b_high * q_high;
    // What the middle of the product carries into the high word. It is taken before low changes,
    // since the addition to low two lines down wraps and loses it.
    uint64_t carry = ((low >> 32) + (middle_1 & 0xFFFFFFFF) + (middle_2 & 0xFFFFFFFF)) >> 32;
    high += (middle_1 >> 32) + (middle_2 >> 32) + carry;
    low += (middle_1 << 32) + (middle_2 << 32);
    uint64_t half_b = b >> 1;
    low += half_b;
    // An unsigned sum smaller than its addend has wrapped, so one is carried into the high word.
    if (low < half_b) high++;
    // Both factors have their leading bit, so the product is at least 2^126 and one shift at most
    // brings its top bit into place. With b and q both 2^63, high is 2^62 and low is 2^62, and the
    // result is 2^63.
    return (high & top) ? high : (high << 1) | (low >> 63);
}

// Operand pairs near the places where rounding, cancellation, underflow and
// overflow are decided, for the operation op.
void make_pair(random_bits& r, char op, soft_extended* a, soft_extended* b) {
    // Kinds 0 to 7 each build a particular relation between the operands. Of the rest, 8 to 12 aim
    // the result at the bottom of the range and 13 to 17 at the top.
    int kind = r.below(18);
    int field = r.between(1, 0x7FFE);
    switch (kind) {
    case 0:
        *a = special_value(r);
        *b = r.below(2) ? special_value(r) : normal_value(r, field);
        if (r.below(4) == 0) *b = soft_neg(*a);  // two NaNs that differ only in sign
        // Lets the special operand stand on either side, since the rules for NaNs and signed zeros
        // look at both.
        if (r.below(2)) std::swap(*a, *b);
        return;
    case 1:  // anywhere in the exponent range
        *a = normal_value(r, r.between(-70, 0x7FFE));
        *b = normal_value(r, r.between(-70, 0x7FFE));
        return;
    case 2:
    case 3:  // equal or nearby exponents
        *a = normal_value(r, field);
        *b = normal_value(r, field - r.between(-70, 70));
        return;
    case 4: {  // cancellation: b is a with a few low bits changed
        *a = normal_value(r, field);
        *b = *a;
        // A shift of 63 changes at most the last bit, a shift of 0 may change them all, so the
        // depth of the cancellation varies. The next line restores the leading bit that a wide
        // change can clear.
        b->significand ^= r.next() >> r.between(0, 63);
        b->significand |= top;
        if (r.below(2)) b->sign_exponent ^= 0x8000;
        // One exponent lower, the operands still nearly cancel after alignment. The test for more
        // than 1 keeps the field from reaching 0, where a set leading bit would make a
        // pseudo-denormal.
        if (r.below(2) && (b->sign_exponent & 0x7FFF) > 1) b->sign_exponent--;
        return;
    }
    case 5: {  // b's bits below a's last place are exactly one half
        *a = normal_value(r, field);
        // With an exponent lower by shift, exactly the low shift bits of b fall below a's last
        // place.
        int shift = r.between(1, 64);
        uint64_t s = normal_significand(r);
        uint64_t low_mask = shift == 64 ? ~0ULL : (1ULL << shift) - 1;
        // Of the bits that fall away only the highest is set: for a shift of 3 they become 100,
        // one half.
        s = (s & ~low_mask) | (1ULL << (shift - 1));
        *b = bits(with_sign(r, field - shift), s | top);
        if (shift == 64) b->significand = top;
        return;
    }
    case 6: {  // division close to a tie: a = b * (q + 1/2), truncated
        *b = normal_value(r, field);
        // q plays the quotient's significand, and the extra half puts the quotient between two
        // neighbours. Truncating the product to 64 bits moves it slightly off the tie, so the
        // remainder has to decide the rounding.
        uint64_t q = r.next() | top;
        uint64_t s = near_tie_product(b->significand, q);
        *a = bits(with_sign(r, r.between(1, 0x7FFE)), s | top);
        return;
    }
    case 7: {  // b just below a's last place, where only a sticky bit tells
        *a = normal_value(r, field);
        // Just below a power of two the last place weighs half as much, so a - b keeps one bit
        // more and rounds at a different position than a + b.
        if (r.below(2)) a->significand = top;  // a power of two: a - b drops a binade
        *b = normal_value(r, field - r.between(62, 68));
        return;
    }
    default:
        break;
    }
    // Results near the bottom or the top of the range.
    bool low = kind < 13;
    // The exponent field wanted for the result, give or take the carry of the significands: from
    // deep underflow up to the first normal values, or from just under the largest exponent to
    // past it.
    int target = low ? r.between(-70, 4) : r.between(0x7FFA, 0x7FFF);
    int fa = r.between(1, 0x7FFE);
    *a = normal_value(r, fa);
    int fb;
    // A product has a field near fa + fb - 16383 and a quotient one near fa - fb + 16383; both are
    // solved for fb. A sum has no such freedom, so both operands are put near the target and a is
    // drawn again.
    if (op == '*')
        fb = target - fa + 16383;
    else if (op == '/')
        fb = fa - target + 16383;
    else
        fb = target, *a = normal_value(r, target + r.between(-3, 3));
    // For a product with target 0x7FFF and fa = 1, fb would have to be 49149, which no operand
    // has. Then b is chosen freely and the same equations are solved for a; normal_value holds a
    // field that is still out of range within its limits.
    if (fb < -70 || fb > 0x7FFE) {  // out of reach from a: move a instead
        fb = r.between(1, 0x7FFE);
        int need = op == '*' ? target - fb + 16383 : op == '/' ? target + fb - 16383 : target;
        *a = normal_value(r, need);
    }
    *b = normal_value(r, fb);
}

long double native_apply(char op, long double a, long double b) {
    volatile long double x = a, y = b;  // keep the compiler from folding anything
    switch (op) {
    case '+': return x + y;
    case '-': return x - y;
    case '*': return x * y;
    default: return x / y;
    }
}

// All three comparisons are false for unordered operands, which leaves 2, the same code
// soft_compare uses.
int native_compare(long double a, long double b) {
    volatile long double x = a, y = b;
    if (x < y) return -1;
    if (x == y) return 0;
    if (x > y) return 1;
    return 2;
}

void run_binary(char op) {
    SKIP_WITHOUT_NATIVE();
    // The operation's character is below 0x1000, so neighbouring seeds and different operations
    // start from different states: seed 1 gives 0x102B for '+' and 0x102D for '-'.
    random_bits r{seed() * 0x1000 + static_cast<uint64_t>(op)};
    uint64_t count = pair_count();
    uint64_t mismatches = 0;
    for (uint64_t i = 0; i < count; i++) {
        soft_extended a, b;
        make_pair(r, op, &a, &b);
        soft_extended expected = from_native(native_apply(op, to_native(a), to_native(b)));
        soft_extended got = apply(op, a, b);
        // The count goes up only on a mismatch, and goes on after the tenth, so the log stays
        // short while the total below is complete.
        if (!same(got, expected) && ++mismatches <= 10)
            ADD_FAILURE() << hex(a) << " " << op << " " << hex(b) << ": soft " << hex(got)
                          << ", native " << hex(expected);
        // The comparison runs on the same pairs, where equal and nearly equal operands are common,
        // and shares the mismatch count: one pair can add two.
        int compared = soft_compare(a, b);
        int native = native_compare(to_native(a), to_native(b));
        if (compared != native && ++mismatches <= 10)
            ADD_FAILURE() << "compare " << hex(a) << " with " << hex(b) << ": soft " << compared
                          << ", native " << native;
    }
    EXPECT_EQ(mismatches, 0u) << "of " << count << " pairs";
    // Printed on success too, so the log of a long campaign shows which seeds and how many pairs
    // were covered.
    std::printf("[ pairs    ] %" PRIu64 " pairs for '%c' and compare, seed %" PRIu64
                ", %" PRIu64 " mismatches\n",
                count, op, seed(), mismatches);
}

TEST(soft_extended_differential, add) { run_binary('+'); }
TEST(soft_extended_differential, subtract) { run_binary('-'); }
TEST(soft_extended_differential, multiply) { run_binary('*'); }
TEST(soft_extended_differential, divide) { run_binary('/'); }

// Values that round to subnormal doubles, ties at bit 53, overflow, and any
// encoding at all.
soft_extended to_double_operand(random_bits& r) {
    // The difference of the two exponent biases, 15360: added to a double's exponent field it
    // gives the extended one.
    const int double_to_extended = 16383 - 1023;
    uint64_t s = normal_significand(r);
    switch (r.below(6)) {
    case 0: return special_value(r);
    case 1:  // a tie at bit 53, or next to one
        // The low 11 bits are the ones a double drops, and 0x400 is half of its last place. The
        // step of -1 or 1 on the next line gives 0x3FF or 0x401, just under and just over the tie.
        s = (s & ~0x7FFULL) | 0x400;
        if (r.below(2)) s += r.between(-1, 1);
        return bits(with_sign(r, r.between(1, 0x7FFE)), s | top);
    case 2: {  // a tie at the subnormal position
        int field = double_to_extended + r.between(-64, 1);
        // A normal double drops 11 bits, and each step below its smallest exponent drops one more:
        // field 1 on the double's scale gives 11, field 0 gives 12, field -51 gives 63. From 64 on
        // the mask cannot be formed and the significand stays as drawn.
        int drop = 11 + (1 - (field - double_to_extended));
        if (drop < 64) s = (s & ~((1ULL << drop) - 1)) | (1ULL << (drop - 1));
        return bits(with_sign(r, field), s | top);
    }
    case 3:  // the subnormal and underflow range
        return bits(with_sign(r, double_to_extended + r.between(-70, 2)), s);
    case 4:  // around the largest double
        // 0x7FE is the exponent field of the largest finite double, so this range covers values
        // that fit, values that overflow only by rounding up, and values that are out of range
        // from the start.
        return bits(with_sign(r, double_to_extended + r.between(0x7FD, 0x7FF)), s);
    default:
        return normal_value(r, r.between(-70, 0x7FFE));
    }
}

TEST(soft_extended_differential, to_double) {
    SKIP_WITHOUT_NATIVE();
    random_bits r{seed() * 0x1000 + 'd'};
    uint64_t count = pair_count();
    uint64_t mismatches = 0;
    for (uint64_t i = 0; i < count; i++) {
        soft_extended a = to_double_operand(r);
        volatile long double x = to_native(a);
        // The volatile operand makes the processor do this rounding at run time, so it is the
        // hardware's answer and not the compiler's.
        double expected = static_cast<double>(x);
        double got = soft_to_double(a);
        if (double_bits(got) != double_bits(expected) && ++mismatches <= 10)
            ADD_FAILURE() << hex(a) << ": soft " << hex_double(got) << ", native "
                          << hex_double(expected);
    }
    EXPECT_EQ(mismatches, 0u) << "of " << count << " values";
}

TEST(soft_extended_differential, from_double) {
    SKIP_WITHOUT_NATIVE();
    random_bits r{seed() * 0x1000 + 'w'};
    uint64_t count = pair_count();
    uint64_t mismatches = 0;
    for (uint64_t i = 0; i < count; i++) {
        uint64_t u = r.next();
        // Uniform bits would almost never hit a zero exponent field or a full one, so those
        // classes are forced; the default leaves the bits alone, mostly normal values.
        switch (r.below(4)) {
        case 0: u &= 0x800FFFFFFFFFFFFFULL; break;            // zero and subnormals
        case 1: u |= 0x7FF0000000000000ULL; break;            // infinities and NaNs
        case 2: u &= 0x800FFFFFFFFFFFFFULL >> r.below(53); break;
        default: break;
        }
        volatile double d = double_from(u);
        soft_extended expected = from_native(static_cast<long double>(d));
        soft_extended got = soft_from_double(d);
        if (!same(got, expected) && ++mismatches <= 10)
            ADD_FAILURE() << hex_double(d) << ": soft " << hex(got) << ", native "
                          << hex(expected);
        int n = static_cast<int>(r.next());
        // The shift keeps the sign and shortens the magnitude, down to 0 or -1 at 31, so small
        // integers turn up as often as large ones need them beside them.
        if (r.below(2)) n >>= r.below(32);
        soft_extended expected_int = from_native(static_cast<long double>(n));
        if (!same(soft_from_int(n), expected_int) && ++mismatches <= 10)
            ADD_FAILURE() << "int " << n << ": soft " << hex(soft_from_int(n)) << ", native "
                          << hex(expected_int);
    }
    EXPECT_EQ(mismatches, 0u) << "of " << count << " values";
}

}  // namespace
