// Reading and writing coordinate text, and the digit machinery beneath it.
#include "double_bits.h"
#include "coordinate.h"
#include "difference.h"
#include "reference.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The reader gets a pointer and a length, never a terminator, so a text may hold a NUL or run
// straight into other bytes.
double parse(const std::string &text) { return parse_coordinate(text.data(), text.size()); }

// The string is built from the returned count, not by looking for a NUL, so a wrong count shows up
// in the compared text. Callers check the characters; the terminator is checked here for each
// value written.
std::string format(double value) {
    char out[coordinate_text_size];
    // Filling with 'x' first means a NUL found at out[n] was put there by the call and is not a
    // leftover zero.
    std::memset(out, 'x', sizeof out);
    int n = format_coordinate(value, out);
    EXPECT_EQ(out[n], '\0') << "no NUL after the characters";
    return std::string(out, n);
}

// A coordinate difference as the part writer forms it, from an origin held
// in single precision.
double difference(double coordinate, float origin) {
    // The type of the origin argument picks the overload: a float variable or a literal such as
    // 10000.0f comes here, a double goes to the function below. Dropping a cast to float in a test
    // would silently change which rule is tested.
    return coordinate_difference_reference(coordinate, origin);
}

// The same from an origin held in double precision, which the writer never
// does: the examples show what the single origin changes.
double difference(double coordinate, double origin) {
    // Widening either double to extended is exact, so rounding happens only twice: in the
    // subtraction, to 64 bits, and in the return to double.
    return ext_to_double(ext_sub(ext_from_double(coordinate), ext_from_double(origin)));
}

// ---- reading ------------------------------------------------------------------

struct read_case {
    // Printed when a row fails, so it should tell the row apart from the others in its table.
    const char *what;
    // A std::string and not a literal, because some rows build texts of thousands of digits by
    // repetition.
    std::string text;
    double value;
};

TEST(parse_coordinate, reads_each_field_text) {
    // Text that ends the number early is not an error: what was read before it counts. In "1.2.3"
    // the second point stops the reading at 1.2; were it merely skipped, the result would be 1.23.
    // With no digit read at all, the value is 0.0.
    const read_case cases[] = {
        {"plain number", "12.5", 12.5},
        {"only the first point counts", "1.2.3", 1.2},
        {"a slash ends the number", "1/2", 1.0},
        {"point before every digit", ".5", 0.5},
        {"point after every digit", "5.", 5.0},
        {"lone point", ".", 0.0},
        {"lone slash", "/", 0.0},
        {"empty text", "", 0.0},
        {"400 nines clamp to the largest double", std::string(400, '9'), DBL_MAX},
        {"a one 401 places down is below every subnormal", "0." + std::string(400, '0') + "1", 0.0},
        {"integer zero", "0", 0.0},
        {"leading zeros", "007.25", 7.25},
        {"fraction only digits after many zeros", "0.000125", 0.000125},
        {"layout-sized value", "9999.99999", 9999.99999},
    };
    for (const read_case &c : cases) {
        double got = parse(c.text);
        // Comparing bits allows no tolerance and tells 0.0 from -0.0, which == would treat as
        // equal. The message shows only 40 characters, as one text here has 400 digits.
        EXPECT_EQ(bits_of(got), bits_of(c.value)) << c.what << ": " << c.text.substr(0, 40);
    }
}

TEST(parse_coordinate, rounds_to_64_bits_before_rounding_to_double) {
    // The division by 10^6 rounds to 64 bits first; the second rounding then
    // lands one unit below the double nearest 6598.537374.
    EXPECT_EQ(bits_of(parse("6598.537374")), 0x40B9C6899157ABB8u);
    // The compiler rounds the literal once, straight to 53 bits, and its pattern ends in B9 where
    // the reader's ends in B8. A reader rounding only once would pass here and fail the check
    // above.
    EXPECT_EQ(bits_of(6598.537374), 0x40B9C6899157ABB9u) << "the nearest double, for contrast";
}

TEST(parse_coordinate, skips_blanks_and_reads_sign) {
    // Blanks are skipped only before the sign. In "- 3" the blank after the sign ends the number
    // before any digit, which leaves zero with the minus kept, hence -0.0; "--5" ends the same way
    // at its second sign.
    const read_case cases[] = {
        {"spaces and tabs skipped", " \t 12.5", 12.5},
        {"minus sign", "-12.5", -12.5},
        {"plus sign", "+12.5", 12.5},
        {"blanks then sign", "  -3", -3.0},
        {"no blank after the sign", "- 3", -0.0},
        {"newline is not skipped", "\n5", 0.0},
        {"two signs", "--5", -0.0},
        {"text after the number ignored", "12.5,Y=3", 12.5},
    };
    for (const read_case &c : cases)
        EXPECT_EQ(bits_of(parse(c.text)), bits_of(c.value)) << c.what << ": " << c.text;
}

// The sign bit is asked for directly because -0.0 == 0.0 holds, so EXPECT_EQ on the doubles could
// not see a lost sign. A lone "-" counts as minus zero too.
TEST(parse_coordinate, minus_zero_keeps_its_sign) {
    EXPECT_TRUE(std::signbit(parse("-0")));
    EXPECT_TRUE(std::signbit(parse("-")));
    EXPECT_FALSE(std::signbit(parse("0")));
}

TEST(parse_coordinate, stops_at_the_given_length) {
    const char text[] = "12345";
    // Two more digits follow in memory; reading past the length would give 12345.
    EXPECT_EQ(parse_coordinate(text, 3), 123.0);
    EXPECT_EQ(parse_coordinate(text, 0), 0.0);
    // This array has no terminator after its last element, so only the length bounds the reading.
    // The NUL inside it ends the number like any other foreign character, giving 1 and not 12.
    const char with_nul[] = {'1', '\0', '2'};
    EXPECT_EQ(parse_coordinate(with_nul, sizeof with_nul), 1.0);
}

TEST(parse_coordinate, reads_exponent_letters) {
    // The scale k is the written exponent less the number of fraction digits: "1.5e3" is the
    // digits 15 with k = 3 - 1 = 2, so 1500. In the wrapping rows, 70000 - 65536 = 4464 is still
    // far above the double range and clamps, while 40000 - 65536 = -25536 gives zero. For
    // "0.5e65535" the exponent becomes -1 and the fraction digit makes k = -2, so 5 x 10^-2 =
    // 0.05.
    const read_case cases[] = {
        {"positive exponent", "1.5e3", 1500.0},
        {"capital letter and plus", "1.5E+3", 1500.0},
        {"negative exponent", "15e-1", 1.5},
        {"letter without digits", "1e", 1.0},
        {"letter and sign without digits", "1e-", 1.0},
        {"letter then other text", "2ex", 2.0},
        {"only the first exponent sign", "1e+-3", 1.0},
        {"exponent with fraction digits", "0.25e2", 25.0},
        {"smallest subnormal", "5e-324", 4.9406564584124654e-324},
        {"below half the smallest subnormal", "2e-324", 0.0},
        {"overflowing the doubles in range of the powers", "1e4932", DBL_MAX},
        {"below the doubles in range of the powers", "1e-4932", 0.0},
        {"negative overflow", "-1e400", -DBL_MAX},
        // The counter wraps modulo 65536 and k wraps as a 16-bit signed integer.
        {"65535 wraps k to -1", "1e65535", 0.1},
        {"-65535 wraps k to 1", "1e-65535", 10.0},
        {"65536 wraps the counter to 0", "1e65536", 1.0},
        {"70000 wraps the counter to 4464", "1e70000", DBL_MAX},
        {"40000 wraps k to -25536", "1e40000", 0.0},
        {"32768 wraps k to -32768", "1e32768", 0.0},
        {"the fraction digits join the wrap", "0.5e65535", 0.05},
    };
    for (const read_case &c : cases)
        EXPECT_EQ(bits_of(parse(c.text)), bits_of(c.value)) << c.what << ": " << c.text;
}

TEST(parse_coordinate, exponents_beyond_the_powers_clamp_with_the_text_sign) {
    // Beyond 4932 in either direction the result depends only on the sign, on whether the digits
    // are zero and on the direction of k. Zero digits must be told apart first: "0e9999" stays 0.0
    // and must not clamp to the largest double.
    const read_case cases[] = {
        {"large k", "1e4933", DBL_MAX},
        {"large k, negative", "-1e4933", -DBL_MAX},
        {"large k at the top of 16 bits", "7e32767", DBL_MAX},
        {"zero significand, large k", "0e9999", 0.0},
        {"zero significand, large k, negative", "-0.000e9999", -0.0},
        {"very negative k", "1e-4933", 0.0},
        {"very negative k, negative", "-123e-5000", -0.0},
        {"very negative k, big significand", std::string(4000, '9') + "e-9999", 0.0},
    };
    for (const read_case &c : cases) {
        double got = parse(c.text);
        EXPECT_EQ(bits_of(got), bits_of(c.value)) << c.what << ": " << c.text.substr(0, 40);
    }
}

TEST(parse_coordinate, very_long_digit_runs_stay_defined) {
    // The second row writes the number 1, yet DBL_MAX is expected: its digits form 10^6000, which
    // exceeds the extended range of about 10^4932 before the fraction scale can bring it down. For
    // 40000 zeros and a one there are 40001 fraction digits; kept in 16 bits, -40001 would become
    // 25535 and turn a tiny value into a huge one.
    const read_case cases[] = {
        {"integer digits overflowing extended", std::string(6000, '9'), DBL_MAX},
        {"ones and zeros overflowing extended", "1." + std::string(6000, '0'), DBL_MAX},
        {"one after 5000 fraction zeros", "0." + std::string(5000, '0') + "1", 0.0},
        // More fraction digits than 16 bits can count: k must not wrap to a
        // large positive scale.
        {"one after 40000 fraction zeros", "0." + std::string(40000, '0') + "1", 0.0},
        {"one after 70000 fraction zeros", "0." + std::string(70000, '0') + "1", 0.0},
        {"negative, 40000 fraction zeros", "-." + std::string(40000, '0') + "7", -0.0},
    };
    // The text is left out of the message, since it can run to 70001 digits and more.
    for (const read_case &c : cases)
        EXPECT_EQ(bits_of(parse(c.text)), bits_of(c.value)) << c.what;
}

// ---- writing ------------------------------------------------------------------

struct write_case {
    const char *what;
    // The literal stands for the double nearest to it, which may lie on either side of a decimal
    // half; the expected text follows that double and not the decimal written here.
    double value;
    const char *text;
};

TEST(format_coordinate, writes_each_value) {
    // Two limits act together: three decimals, and 15 significant digits with zeros after them.
    // 2^64 is 184467440737095|51616; the 16th digit, 5, rounds the kept part up to ...096 and
    // zeros fill the rest. 1234567890123.4567 has 13 integer digits, so only two decimals are
    // significant and the third is a filler 0. The minus sign depends on the rounded digits:
    // -0.0006 keeps it, -0.0004999 loses it.
    const write_case cases[] = {
        {"zero", 0.0, "0.000"},
        {"negative zero is not below zero", -0.0, "0.000"},
        {"no minus sign on a zero result", -0.0000000015, "0.000"},
        {"an item at the float origin of 0.1", -1.4901161138336505e-9, "0.000"},
        {"small negative rounding to zero", -0.0004999, "0.000"},
        {"small negative rounding away", -0.0006, "-0.001"},
        {"first dropped digit 4", 0.0004999, "0.000"},
        {"the double lies above 0.0005", 0.0005, "0.001"},
        {"the double just below 0.0005", std::nextafter(0.0005, 0.0), "0.000"},
        {"the double lies below 1.0005", 1.0005, "1.000"},
        {"the double lies above 2.6745", 2.6745, "2.675"},
        {"three decimals kept", 12.345, "12.345"},
        {"negative rounding up", -12.3456, "-12.346"},
        {"the double lies below 9999.9995", 9999.9995, "9999.999"},
        {"exact half rounded up", 0.0625, "0.063"},
        {"exact half above one", 1.0625, "1.063"},
        {"exact half 1.3125", 1.3125, "1.313"},
        {"exact half 5000.0625", 5000.0625, "5000.063"},
        {"scaled copy of 0.3125 lies below the half", 0.3125, "0.312"},
        {"scaled copy of 0.6875 lies below the half", 0.6875, "0.687"},
        {"the increase adds an integer digit", 999999999999.9995, "1000000000000.000"},
        {"15 significant digits, then zeros", 1234567890123.4567, "1234567890123.460"},
        {"one", 1.0, "1.000"},
        {"layout-sized value", 6598.537374, "6598.537"},
        {"just at the threshold", 0.0001, "0.000"},
        {"below the threshold", std::nextafter(0.0001, 0.0), "0.000"},
        {"smallest subnormal", 4.9406564584124654e-324, "0.000"},
        {"rounding up to one", 0.9995, "1.000"},
        {"10^20 and its scaling", 1e20, "100000000000000000000.000"},
        {"2^64 keeps 15 digits, rounded up", 18446744073709551616.0, "18446744073709600000.000"},
    };
    for (const write_case &c : cases)
        EXPECT_EQ(format(c.value), c.text) << c.what;
}

TEST(format_coordinate, writes_the_largest_double_in_313_characters) {
    // The largest double has 309 integer digits: 15 significant ones and 294 zeros. The point and
    // three decimals make 313 characters. With a minus sign and the NUL, the buffer needs 315
    // bytes.
    std::string expected = "179769313486232" + std::string(294, '0') + ".000";
    // Checks the hand-built expectation itself; a miscounted run of zeros stops the test before it
    // is blamed on the writer.
    ASSERT_EQ(expected.size(), 313u);
    EXPECT_EQ(format(DBL_MAX), expected);
    EXPECT_EQ(format(-DBL_MAX), "-" + expected);
}

// Both infinities and a NaN give the same word, so the sign of a negative infinity does not appear
// in the text.
TEST(format_coordinate, writes_infinity_for_a_value_that_is_not_finite) {
    EXPECT_EQ(format(HUGE_VAL), "infinity");
    EXPECT_EQ(format(-HUGE_VAL), "infinity");
    EXPECT_EQ(format(std::nan("")), "infinity");
}

// Below one the digits come from a copy scaled by the stand-in for 10^-20.
// Among the exact halves k/16 only 0.3125 and 0.6875 lose their half.
TEST(format_coordinate, only_two_sixteenths_below_one_round_down) {
    // Each k/16 is k x 62.5 thousandths, so every odd k is an exact half and every even k is a
    // whole number of thousandths.
    for (int k = 1; k < 16; k++) {
        int thousandths_times_16 = k * 1000;                // the value is this / 16 thousandths
        // Adding 8 before dividing by 16 rounds halves up: k = 1 gives 1008 / 16 = 63, for 0.063,
        // while k = 2 gives 2008 / 16 = 125 with nothing to round.
        int rounded = (thousandths_times_16 + 8) / 16;      // halves away from zero
        // These are 0.3125 and 0.6875. For k = 5 the formula gives 5008 / 16 = 313, but the scaled
        // digits start 3124999, so the writer sees a 4 after 312 and keeps 312.
        if (k == 5 || k == 11)
            rounded -= 1;
        char expected[16];
        std::snprintf(expected, sizeof expected, "0.%03d", rounded);
        if (rounded == 1000)
            std::snprintf(expected, sizeof expected, "1.000");
        // Dividing by 16.0 is exact in binary, so the value handed over is the true half.
        EXPECT_EQ(format(k / 16.0), expected) << k << "/16";
    }
}

// ---- worked examples of the coordinate differences -----------------------------

TEST(coordinate_differences, origin_held_in_single_precision) {
    double smallest = parse("0.1");
    float origin = static_cast<float>(smallest);
    EXPECT_EQ(static_cast<double>(origin), 0.100000001490116119384765625);

    double at_origin = difference(parse("0.1"), origin);
    // The single nearest to 0.1 lies above it, so the item that defines the origin comes out
    // slightly negative, about -1.49e-9. It must still print without a minus sign.
    EXPECT_EQ(at_origin, -std::ldexp(53687091.0, -55));
    EXPECT_EQ(format(at_origin), "0.000");

    double next = difference(parse("0.2"), origin);
    EXPECT_EQ(next, std::ldexp(1801439824104653.0, -54));
    EXPECT_EQ(format(next), "0.100");

    // The difference is 0.0005 less the origin's error of 0.0000000015, just under the half, so it
    // rounds down. With a double origin the same pair gives 0.001.
    EXPECT_EQ(format(difference(parse("0.1005"), origin)), "0.000");
}

TEST(coordinate_differences, single_precision_origin_shows_in_the_third_decimal) {
    double smallest = parse("1000.1");
    float origin = static_cast<float>(smallest);
    EXPECT_EQ(static_cast<double>(origin), 1000.0999755859375);
    // Near 1000 singles lie 2^-14 apart, about 0.00006, and the origin falls 0.0000244 below
    // 1000.1. The difference grows to 0.50052, which crosses the half at 0.5005.
    EXPECT_EQ(format(difference(parse("1000.6005"), origin)), "0.501");

    // Against the double origins the same items land on the other side.
    EXPECT_EQ(format(difference(parse("1000.6005"), smallest)), "0.500");
    EXPECT_EQ(format(difference(parse("0.1005"), parse("0.1"))), "0.001");
}

TEST(coordinate_differences, overview_example) {
    // Both origins, 10.5 and 15, are exact in single precision, so these differences carry no
    // origin error.
    float origin_x = static_cast<float>(parse("10.5"));
    float origin_y = static_cast<float>(parse("15"));
    EXPECT_EQ(format(difference(parse("10.5"), origin_x)), "0.000");
    EXPECT_EQ(format(difference(parse("20"), origin_y)), "5.000");
    EXPECT_EQ(format(difference(parse("12.5"), origin_x)), "2.000");
    EXPECT_EQ(format(difference(parse("12000"), 10000.0f)), "2000.000");
}

// ---- power_of_ten ----------------------------------------------------------------

struct extended_bits {
    // The top bit is the sign and the low 15 bits are the exponent with 16383 added.
    uint16_t sign_exponent;
    // The leading 1 is stored, not implied: a normal number has bit 63 set.
    uint64_t significand;
};

// The left operand is the expected value, so the comparisons below must be written want == got.
bool operator==(extended_bits a, soft_extended b) {
    return a.sign_exponent == b.sign_exponent && a.significand == b.significand;
}

// 10^k = 5^k x 2^k; 5^k fits 64 bits up to k = 27.
extended_bits exact_ten_to(int k) {
    uint64_t five_to_k = 1;
    for (int i = 0; i < k; i++)
        five_to_k *= 5;
    int shift = 0;
    // Shifts the leading 1 up to bit 63. The loop ends because a power of five is never zero.
    while (!(five_to_k & (1ull << 63))) {
        five_to_k <<= 1;
        shift++;
    }
    // For k = 1, 5 is shifted by 61 and the exponent field is 16383 + 63 + 1 - 61 = 16386, a power
    // of 3; the significand then reads as 1.25, and 1.25 x 2^3 = 10.
    return {static_cast<uint16_t>(16383 + 63 + k - shift), five_to_k};
}

TEST(power_of_ten, is_exact_up_to_27) {
    // The bound is the last k whose power of five fits in the uint64_t above; at 28 the
    // multiplication would wrap and the expectation would be wrong.
    for (int k = 0; k <= 27; k++) {
        soft_extended got = ext_to_bits(power_of_ten(k));
        extended_bits want = exact_ten_to(k);
        EXPECT_TRUE(want == got) << "10^" << k << ": got " << std::hex << got.sign_exponent << " "
                                 << got.significand << ", want " << want.sign_exponent << " "
                                 << want.significand;
    }
}

TEST(power_of_ten, uses_the_stored_large_powers) {
    // 5^40 needs 93 bits, so from 10^40 up a 64-bit significand cannot hold the power exactly. The
    // bits are therefore compared with fixed patterns, not computed as for the small powers.
    const struct {
        int k;
        extended_bits bits;
    } rows[] = {
        {20, {0x4041, 0xAD78EBC5AC620000}},   {40, {0x4083, 0xEB194F8E1AE525FE}},
        {80, {0x4108, 0xD7E77A8F87DAF7FD}},   {160, {0x4212, 0xB616A12B7FE617AC}},
        {320, {0x4426, 0x81842F29F2CCE377}},  {640, {0x484D, 0x830CF791E54A9D1F}},
        {1280, {0x509B, 0x862C8C0EEB856EC9}}, {2560, {0x6137, 0x8CA554C020A1F0A5}},
    };
    for (const auto &row : rows) {
        soft_extended got = ext_to_bits(power_of_ten(row.k));
        EXPECT_TRUE(row.bits == got) << "10^" << row.k << ": got " << std::hex << got.sign_exponent
                                     << " " << got.significand;
    }
}

TEST(power_of_ten, combines_powers_largest_first) {
    // 10^60 = 10^40 x 10^20, then x 10^0; 10^4932 uses every stand-in but 160.
    extended p40 = power_of_ten(40), p20 = power_of_ten(20);
    // A product is rounded to 64 bits, so the grouping of factors can change the last bit. The
    // test repeats the same steps and does not compare with the true 10^60.
    soft_extended want = ext_to_bits(ext_mul(p20, p40));
    soft_extended got = ext_to_bits(power_of_ten(60));
    EXPECT_EQ(got.sign_exponent, want.sign_exponent);
    EXPECT_EQ(got.significand, want.significand);

    extended p = ext_from_int(1);
    // 2560 + 1280 + 640 + 320 + 80 + 40 = 4920, and the remaining 12 is multiplied in last.
    // Changing this order could change the rounding and so the expected bits.
    for (int k : {2560, 1280, 640, 320, 80, 40})
        p = ext_mul(power_of_ten(k), p);
    p = ext_mul(power_of_ten(12), p);
    want = ext_to_bits(p);
    got = ext_to_bits(power_of_ten(4932));
    EXPECT_EQ(got.sign_exponent, want.sign_exponent);
    EXPECT_EQ(got.significand, want.significand);
    // Exponent field 0x7FFF is kept for infinity and NaN. 10^4932 lies just under the largest
    // extended value, so an overflow would show here first.
    EXPECT_LT(got.sign_exponent, 0x7FFF) << "10^4932 is finite";
}

// ---- decimal_digits and round_digits ------------------------------------------------

digit_string make_digits(const char *digits, int exponent) {
    digit_string d;
    // Clears the fields not set below, among them the exact flag, so it is false in each string
    // made here.
    std::memset(&d, 0, sizeof d);
    d.length = static_cast<int>(std::strlen(digits));
    // One byte more than the length, to bring the NUL along; the tests compare the digits as a C
    // string.
    std::memcpy(d.digits, digits, d.length + 1);
    d.exponent = exponent;
    return d;
}

struct digits_case {
    const char *what;
    double value;
    const char *digits;
    // The power of ten of the first digit: 12.5 is "125" with exponent 1, and 0.5 is "5" with
    // exponent -1.
    int exponent;
    // False when the digits are not the whole value, either because some were cut or because
    // scaling was inexact.
    bool exact;
};

TEST(decimal_digits, gives_the_leading_digits_and_their_exponent) {
    // At most 19 digits are kept, and the rest are cut, not rounded: 18446744073709551616 loses
    // its final 6 and the digit before it stays 1. Trailing zeros are dropped, so 10^20 is the
    // single digit "1".
    const digits_case cases[] = {
        {"one", 1.0, "1", 0, true},
        {"short integer", 12.5, "125", 1, true},
        {"19 digits exactly", 1152921504606846976.0, "1152921504606846976", 18, true},
        {"20 digits: cut to 19", 18446744073709551616.0, "1844674407370955161", 19, false},
        {"dyadic fraction above one", 1.0625, "10625", 0, true},
        {"scaled copy of 0.5 is exact", 0.5, "5", -1, true},
        {"scaled copy of 0.3125 lies below the half", 0.3125, "3124999999999999999", -1, false},
        {"scaled copy of 0.6875 lies below the half", 0.6875, "6874999999999999999", -1, false},
        {"smallest value written", 0.0001, "1000000000000000047", -4, false},
        {"0.1 is not exact", 0.1, "1000000000000000055", -1, false},
        {"10^20 is scaled by the first stand-in", 1e20, "1", 20, true},
    };
    for (const digits_case &c : cases) {
        digit_string d;
        decimal_digits(ext_from_double(c.value), &d);
        EXPECT_STREQ(d.digits, c.digits) << c.what;
        EXPECT_EQ(d.length, static_cast<int>(std::strlen(c.digits))) << c.what;
        EXPECT_EQ(d.exponent, c.exponent) << c.what;
        EXPECT_EQ(d.exact, c.exact) << c.what;
    }
}

TEST(decimal_digits, a_stand_in_itself_reads_as_its_power) {
    // v >= entry divides, so each stored 10^k is exactly one digit "1".
    for (int k : {20, 40, 80, 160, 320, 640, 1280, 2560}) {
        digit_string d;
        decimal_digits(power_of_ten(k), &d);
        EXPECT_STREQ(d.digits, "1") << k;
        EXPECT_EQ(d.exponent, k);
        EXPECT_TRUE(d.exact) << k;
    }
}

TEST(decimal_digits, scales_the_largest_double) {
    digit_string d;
    decimal_digits(ext_from_double(DBL_MAX), &d);
    EXPECT_EQ(d.exponent, 308);
    // Holds only the 15 digits that writing keeps; the next check covers the one digit that
    // decides their rounding.
    EXPECT_EQ(std::string(d.digits, 15), "179769313486231");
    EXPECT_GE(d.digits[15], '5') << "rounds up to ...232";
}

struct round_case {
    const char *what;
    const char *digits;
    int exponent;
    // How many leading digits to keep. For three decimals this is the exponent plus 4: 0.9995 has
    // exponent -1 and keeps 3, while 0.0005 has exponent -4 and keeps none.
    int n;
    const char *rounded;
    int rounded_exponent;
};

TEST(round_digits, only_the_deciding_digit_counts) {
    // A carry that runs off the front leaves "1" and raises the exponent: 9995 at exponent -1
    // becomes "1" at exponent 0, so 0.9995 turns into 1. A carry that stops earlier keeps all n
    // digits, zeros included: 1950 gives "20". With n = 0 the first digit decides alone: "5" at -4
    // becomes "1" at -3, or 0.001, and "4999" leaves nothing.
    const round_case cases[] = {
        {"drop below five", "1234", 3, 2, "12", 3},
        {"five goes up", "1250", 3, 2, "13", 3},
        {"later digits not consulted", "1249999", 6, 2, "12", 6},
        {"nine goes up", "12999", 4, 2, "13", 4},
        {"carry into the digit before", "1950", 3, 2, "20", 3},
        {"carry through every nine", "9995", -1, 3, "1", 0},
        {"carry through nines, long", "9999999999999999995", 2, 15, "1", 3},
        {"n = 0, five: one place up", "5", -4, 0, "1", -3},
        {"n = 0, nine: one place up", "9", -4, 0, "1", -3},
        {"n = 0, below five: empty", "4999", -4, 0, "", -4},
        {"n equal to the length", "125", 1, 3, "125", 1},
        {"n beyond the length", "125", 1, 15, "125", 1},
    };
    for (const round_case &c : cases) {
        digit_string d = make_digits(c.digits, c.exponent);
        // Rounds in place, so each row needs a freshly made string.
        round_digits(&d, c.n);
        EXPECT_STREQ(d.digits, c.rounded) << c.what;
        // The stored length must move together with the NUL, including down to 0 for the empty
        // result.
        EXPECT_EQ(d.length, static_cast<int>(std::strlen(c.rounded))) << c.what;
        EXPECT_EQ(d.exponent, c.rounded_exponent) << c.what;
    }
}

} // namespace
