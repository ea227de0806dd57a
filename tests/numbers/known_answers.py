#!/usr/bin/env python3
"""Known answers for the coordinate rules, by an exact computation of its own.

Every extended-real operation is done on exact rationals (fractions.Fraction)
and then rounded to a 64-bit significand, to nearest with ties to even; the
result of a reading is then rounded to 53 bits, with subnormals. Nothing here
uses the C++ code or the platform's decimal conversions for an answer (Python's
float() only picks some inputs: the double nearest a decimal text).

Run by hand from the repository's top after a change of the rules, and commit
both files:

    python3 tests/numbers/known_answers.py > tests/numbers/known_answers.inc

With --check FILE it writes nothing and fails when FILE differs from what it
would write (the test suite runs it so when python3 is found).
"""
import math
import random
import struct
import sys
from fractions import Fraction as F

# ---- extended and double rounding -------------------------------------------

EXT_BITS, EXT_QUANTUM_MIN = 64, -16382 - 63       # 15-bit exponent, bias 16383
DBL_BITS, DBL_QUANTUM_MIN = 53, -1074
EXT_MAX = F((1 << 64) - 1) * F(2) ** (16383 - 63)
DBL_MAX = F((1 << 53) - 1) * F(2) ** (1023 - 52)


def round_to(x, bits, quantum_min):
    """x rounded to `bits` significant bits, nearest, ties to even; the
    quantum never below 2^quantum_min (gradual underflow)."""
    if x == 0:
        return F(0)
    a = abs(x)
    e = a.numerator.bit_length() - a.denominator.bit_length()
    if F(2) ** e > a:
        e -= 1
    q = max(e - bits + 1, quantum_min)
    scaled = a / F(2) ** q
    n = scaled.numerator // scaled.denominator
    rest = scaled - n
    if rest > F(1, 2) or (rest == F(1, 2) and n % 2 == 1):
        n += 1
    r = F(n) * F(2) ** q
    return r if x > 0 else -r


def ext(x):
    r = round_to(x, EXT_BITS, EXT_QUANTUM_MIN)
    assert abs(r) <= EXT_MAX, "an extended operation overflowed"
    return r


def ext_from_bits(exponent_field, significand):
    return F(significand) * F(2) ** (exponent_field - 16383 - 63)


EXACT_POWERS = [F(10) ** k for k in range(21)]
LARGE_POWERS = [  # (k, exponent field, significand), the stored stand-ins
    (20, 0x4041, 0xAD78EBC5AC620000), (40, 0x4083, 0xEB194F8E1AE525FE),
    (80, 0x4108, 0xD7E77A8F87DAF7FD), (160, 0x4212, 0xB616A12B7FE617AC),
    (320, 0x4426, 0x81842F29F2CCE377), (640, 0x484D, 0x830CF791E54A9D1F),
    (1280, 0x509B, 0x862C8C0EEB856EC9), (2560, 0x6137, 0x8CA554C020A1F0A5),
]
LARGE = [(k, ext_from_bits(f, s)) for k, f, s in LARGE_POWERS]
INVERSE_1E20 = ext_from_bits(0x3FBC, 0xBCE5086492111AEB)


def power_of_ten(k):
    assert 0 <= k <= 4932
    p, r = F(1), k
    for index, entry in reversed(LARGE):
        if index <= r:
            p = ext(entry * p)
            r -= index
    return ext(EXACT_POWERS[r] * p)


# ---- reading -----------------------------------------------------------------

def to_int16(n):
    n %= 65536
    return n - 65536 if n >= 32768 else n


def parse_coordinate(text):
    """The double read from text, as (negative, magnitude)."""
    i, n = 0, len(text)
    while i < n and text[i] in " \t":
        i += 1
    negative = False
    if i < n and text[i] in "+-":
        negative = text[i] == "-"
        i += 1
    acc, k, after_point = F(0), 0, False
    while i < n:
        c = text[i]
        if c == "." and not after_point:
            after_point = True
        elif "0" <= c <= "9":
            acc = ext(ext(acc * 10) + int(c))
            if after_point:
                k -= 1
        else:
            break
        i += 1
    if i < n and text[i] in "eE":
        i += 1
        minus = False
        if i < n and text[i] in "+-":
            minus = text[i] == "-"
            i += 1
        x = 0
        while i < n and "0" <= text[i] <= "9":
            x = (x * 10 + int(text[i])) % 65536
            i += 1
        k = to_int16(k - x if minus else k + x)
    assert -4932 <= k <= 4932, "outside what the rules decide"
    if k > 0:
        acc = ext(acc * power_of_ten(k))
    elif k < 0:
        acc = ext(acc / power_of_ten(-k))
    if acc > DBL_MAX:
        return negative, DBL_MAX
    return negative, round_to(acc, DBL_BITS, DBL_QUANTUM_MIN)


def double_bits(negative, magnitude):
    bits = struct.unpack("<Q", struct.pack("<d", float(magnitude)))[0]
    assert F(struct.unpack("<d", struct.pack("<Q", bits))[0]) == magnitude
    return bits | (1 << 63) if negative else bits


# ---- writing -----------------------------------------------------------------

def decimal_digits(v):
    e = 0
    if v > 1:
        for index, entry in reversed(LARGE):
            if v >= entry:
                v = ext(v / entry)
                e += index
    elif v < 1:
        v = ext(v / INVERSE_1E20)
        e = -20
    s = 20
    while s > 0 and v < EXACT_POWERS[s]:
        s -= 1
    e += s
    digits = ""
    while len(digits) < 19 and v != 0:
        unit, count = EXACT_POWERS[s], 0
        while unit <= v:
            v = ext(v - unit)
            count += 1
        digits += chr(ord("0") + count)
        if s > 0:
            s -= 1
        else:
            v = ext(v * 10)
    return digits, e


def round_digits(digits, e, n):
    if n >= len(digits):
        return digits, e
    if digits[n] >= "5":
        kept = list(digits[:n])
        i = n - 1
        while i >= 0 and kept[i] == "9":
            kept[i] = "0"
            i -= 1
        if i < 0:
            return "1", e + 1
        kept[i] = chr(ord(kept[i]) + 1)
        return "".join(kept), e
    return digits[:n], e


def format_coordinate(value):
    if not math.isfinite(value):
        return "infinity"
    negative = value < 0
    v = abs(F(value))
    if v < F(1, 10000):
        return "0.000"
    digits, e = decimal_digits(v)
    digits, e = round_digits(digits, e, min(e + 4, 15))

    def digit_at(place):
        index = e - place
        return digits[index] if 0 <= index < len(digits) else "0"

    text = "-" if negative and digits else ""
    text += "0" if e < 0 else "".join(digit_at(p) for p in range(e, -1, -1))
    return text + "." + "".join(digit_at(p) for p in (-1, -2, -3))


# ---- the cases ---------------------------------------------------------------

def next_up(d):
    return math.nextafter(d, math.inf)


def next_down(d):
    return math.nextafter(d, -math.inf)


def near_a_tie(text):
    """A quick sieve for the search below: whether the exact value's bits 54
    to 64 lie near half a unit of the 53rd, the only place where rounding
    first to 64 bits can change the double."""
    whole, fraction = text.split(".")
    q = (int(whole + fraction) << 120) // 10 ** len(fraction)
    if q == 0:
        return False
    low = (q >> (q.bit_length() - 64)) & 0x7FF
    return 0x3FE <= low <= 0x401


def reading_cases():
    groups = []
    groups.append(("the rules' own examples", [
        "12.5", "1.2.3", "1/2", ".5", "5.", ".", "/", "", "9" * 400,
        "0." + "0" * 400 + "1", "6598.537374"]))
    groups.append(("the grammar's edges: blanks, signs, points, '/', exponent letters", [
        " 12.5", "\t7", " \t+3.25", "-2.5", "-0", "-", "+", "+.", "-.", "1..5", "..5",
        "12a", "1 2", "007", "0000.0000", "12/5e3", "1.5/2", "/5", "1e3", "1E3", "1e+3",
        "1e-3", "1e", "1e+", "1e-", "2.5e-3", ".e5", "e5", "5e0003", "1e65536", "1e65537",
        "1e-65535", "3e65535", "1.5e-1", "-1e-400", "1e308", "2e308", "1e-324",
        "123456789e-4932"]))
    groups.append(("long digit runs: 64-bit accumulation and its rounding", [
        "1234567890123456789", "12345678901234567890", "18446744073709551615",
        "18446744073709551616", "18446744073709551617", "18446744073709551619",
        "36893488147419103235", "1844674407370955161.5", ".18446744073709551615",
        "0.000000000000000000000000001", "0.0000000000000000000000000001",
        "100000000000000000000000000000", "9" * 30, "1" + "0" * 40 + ".5",
        "0" * 30 + "1.25", "3." + "1415926535" * 5]))
    groups.append(("ties and near-ties at 53 bits, rounded at 64 first", [
        "9007199254740993", "9007199254740995", "9007199254740993.0001",
        "9007199254740993.000244140625", "9007199254740992.9999", "9007199254740994.5",
        "4503599627370496.5", "4503599627370497.5", "4503599627370496.25",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.000000000000000111022302462515654042363166809082031251",
        "1.000000000000000111022302462515654042363166809082031249"]))
    groups.append(("large and small magnitudes, the clamp and subnormals", [
        "1" + "0" * 308, "17976931348623157" + "0" * 292, "17976931348623158" + "0" * 292,
        "1" + "0" * 309, "0." + "0" * 307 + "22250738585072014",
        "0." + "0" * 323 + "49406564584124654", "0." + "0" * 323 + "24703282292062328",
        "0." + "0" * 323 + "24703282292062327", "0." + "0" * 309 + "1", "1e-310",
        "4.9406564584124654e-324", "2.2250738585072011e-308"]))

    # Coordinates as a layout holds them whose two roundings give another
    # double than one correct rounding would: the 64-bit quotient lands on or
    # across a 53-bit tie. Found by search, so that they are true cases.
    rng = random.Random(12)
    found = []
    shapes = [(4, 6), (4, 7), (5, 8), (6, 9), (3, 12), (8, 8), (1, 15)]
    tries = 0
    while len(found) < 40 and tries < 2000000:
        tries += 1
        whole, places = shapes[tries % len(shapes)]
        text = str(rng.randrange(10 ** whole)) + "." + "".join(
            rng.choice("0123456789") for _ in range(rng.randrange(1, places + 1)))
        if near_a_tie(text):
            negative, value = parse_coordinate(text)
            if round_to(F(text), DBL_BITS, DBL_QUANTUM_MIN) != value:
                found.append(text)
    groups.append(("double rounding in coordinates: one unit from the nearest double", found))

    plain = [str(rng.randrange(10 ** rng.randrange(1, 6))) + "." +
             "".join(rng.choice("0123456789") for _ in range(rng.randrange(0, 7)))
             for _ in range(24)]
    groups.append(("coordinates as a layout holds them", plain))
    return groups


def writing_cases():
    groups = []
    groups.append(("the rules' own examples", [
        0.0, -0.0, -0.0000000015, -1.4901161138336505e-9, -0.0004999, -0.0006, 0.0004999,
        0.0005, next_down(0.0005), 1.0005, 2.6745, 12.345, -12.3456, 9999.9995, 0.0625,
        1.0625, 1.3125, 5000.0625, 0.3125, 0.6875, 999999999999.9995, 1234567890123.4567,
        1.7976931348623157e308]))
    groups.append(("every sixteenth below two, either sign: the halves below one",
                   [k / 16 for k in range(32)] + [-k / 16 for k in range(1, 16, 2)]))
    groups.append(("0.0001, one and their neighbours", [
        1e-4, next_down(1e-4), next_up(1e-4), -1e-4, 1.0, next_down(1.0), next_up(1.0),
        0.9995, next_down(0.9995), 0.99949999999999994, 5e-324, 2.2250738585072014e-308, 1e-5]))
    near = []
    for v in [0.0015, 0.1235, 0.5555, 1.0015, 3.0005, 123.4565, 4095.9995, 8191.9995,
              16383.9995, 65535.0005, 99999999.9995, 123456789.0125]:
        near += [next_down(next_down(v)), next_down(v), v, next_up(v), next_up(next_up(v))]
    groups.append(("the double nearest x.xxx5 and its neighbours", near))
    groups.append(("the cap of 15 significant digits", [
        1e12, next_down(1e12), 123456789012.3456, 99999999999999.95, 999999999999999.5,
        100000000000000.5, 1e15, 1234567890123456.0, 123456789012345678.0,
        9.999999999999999e19, 99999999999999.9375, 4503599627370496.5, 9007199254740993.0,
        18446744073709551616.0]))
    groups.append(("10^20 and up: the digits of the scaled copy", [
        1e20, next_down(1e20), next_up(1e20), 1e21, 1e22, 1.2345678901234567e25, 1e40,
        1.5e300, 8.98846567431158e307, -1e100]))
    groups.append(("not finite", [math.inf, -math.inf, math.nan]))

    # What the part writer passes: a coordinate minus an origin held in single
    # precision, formed in extended and rounded once to a double.
    rng = random.Random(7)
    differences = []
    for _ in range(24):
        places = rng.randrange(0, 7)
        c = F(rng.randrange(10000 * 10 ** places + 1), 10 ** places)
        coordinate = float(round_to(c, DBL_BITS, DBL_QUANTUM_MIN))
        origin = struct.unpack("<f", struct.pack("<f", rng.randrange(100000000) / 10000))[0]
        d = round_to(ext(F(coordinate) - F(origin)), DBL_BITS, DBL_QUANTUM_MIN)
        differences.append(float(d))
    groups.append(("coordinates less single-precision origins", differences))

    randoms = []
    for _ in range(24):
        randoms.append(math.ldexp(1 + rng.getrandbits(52) / 2 ** 52, rng.randrange(-14, 70)))
    groups.append(("random magnitudes from 2^-14 to 2^70", randoms))
    return groups


# ---- the table ---------------------------------------------------------------

def c_string(text):
    out = []
    for c in text:
        if c == "\\" or c == '"':
            out.append("\\" + c)
        elif c == "\t":
            out.append("\\t")
        else:
            out.append(c)
    return '"' + "".join(out) + '"'


def table():
    lines = ["// Made by known_answers.py from the rules alone (see its head); do not edit.",
             "",
             "// The text read, then the bits of the double it gives.",
             "static const reading_answer reading_answers[] = {"]
    for name, texts in reading_cases():
        lines.append("    // " + name)
        for text in texts:
            negative, value = parse_coordinate(text)
            lines.append("    {%s, 0x%016Xull}," % (c_string(text), double_bits(negative, value)))
    lines += ["};", "", "// The bits of the double written, then its text.",
              "static const writing_answer writing_answers[] = {"]
    for name, values in writing_cases():
        lines.append("    // " + name)
        for value in values:
            bits = struct.unpack("<Q", struct.pack("<d", value))[0]
            lines.append("    {0x%016Xull, %s}," % (bits, c_string(format_coordinate(value))))
    lines.append("};")
    return "\n".join(lines) + "\n"


def main():
    text = table()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2]) as f:
            if f.read() != text:
                sys.exit(sys.argv[2] + " is not what known_answers.py makes; run it again")
        return
    sys.stdout.write(text)


if __name__ == "__main__":
    main()
