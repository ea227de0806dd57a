// The reference way of the coordinate rules (see reference.h).
#include "reference.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

static extended ext_zero() { return ext_from_int(0); }
static extended ext_one() { return ext_from_int(1); }
static bool ext_is_zero(extended a) { return ext_equal(a, ext_zero()); }
// For a value that is not below zero.
static bool ext_is_infinite(extended a) { return ext_less(ext_from_bits(0x7FFE, ~0ull), a); }

// ---- power_of_ten ------------------------------------------------------------

extended power_of_ten(int k) {
    extended p = ext_one();
    int r = k;
    for (int i = large_power_count - 1; i >= 0; i--) {
        if (large_powers[i].k <= r) {
            p = ext_mul(large_power_value(i), p);
            r -= large_powers[i].k;
        }
    }
    return ext_mul(exact_power(r), p);
}

// ---- reading ----------------------------------------------

static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static int digit_value(char c) { return c - '0'; }

// The exponent letters work in 16-bit arithmetic: the counter wraps modulo
// 65536 and the sum with k wraps as a 16-bit signed integer, the width of a
// DOS int. A fraction run longer than 16 bits can count (only a direct call can
// pass one) keeps its full count, and the exponent is then added without wrap.
static long add_exponent(long k, uint16_t x, bool minus) {
    if (k < INT16_MIN)
        return minus ? k - x : k + x;
    uint16_t sum = minus ? static_cast<uint16_t>(static_cast<uint16_t>(k) - x)
                         : static_cast<uint16_t>(static_cast<uint16_t>(k) + x);
    return static_cast<int16_t>(sum);
}

// acc x 10^k, for any k. Beyond the range of the powers a non-zero significand
// (at least 1) lies above the largest double, and a finite one below every
// subnormal. Only a significand that already overflowed stays infinite.
static extended scale(extended acc, long k) {
    if (k > largest_power)
        return ext_is_zero(acc) ? acc : ext_from_double(DBL_MAX);
    if (k < -largest_power)
        return ext_is_infinite(acc) ? acc : ext_zero();
    if (k > 0)
        return ext_mul(acc, power_of_ten(static_cast<int>(k)));
    if (k < 0)
        return ext_div(acc, power_of_ten(static_cast<int>(-k)));
    return acc;
}

static double clamp_to_double(extended acc) {
    extended largest = ext_from_double(DBL_MAX);
    if (ext_less(largest, acc))
        return DBL_MAX;
    if (ext_less(acc, ext_neg(largest)))
        return -DBL_MAX;
    return ext_to_double(acc);
}

double parse_coordinate_reference(const char *text, size_t length) {
    size_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        i++;

    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        i++;
    }

    extended acc = ext_zero();
    extended ten = exact_power(1);
    long k = 0;
    bool after_point = false;
    for (; i < length; i++) {
        if (text[i] == '.' && !after_point) {
            after_point = true;
        } else if (is_digit(text[i])) {
            acc = ext_add(ext_mul(acc, ten), ext_from_int(digit_value(text[i])));
            if (after_point)
                k--;
        } else {
            break;
        }
    }

    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        i++;
        bool minus = false;
        if (i < length && (text[i] == '-' || text[i] == '+')) {
            minus = text[i] == '-';
            i++;
        }
        uint16_t x = 0;
        for (; i < length && is_digit(text[i]); i++)
            x = static_cast<uint16_t>(x * 10 + digit_value(text[i]));
        k = add_exponent(k, x, minus);
    }

    acc = scale(acc, k);
    if (negative)
        acc = ext_neg(acc);
    return clamp_to_double(acc);
}

// ---- decimal_digits ------------------------------------------------------------

void decimal_digits(extended v, digit_string *out) {
    int e = 0;
    extended one = ext_one();
    if (ext_less(one, v)) {
        for (int i = large_power_count - 1; i >= 0; i--) {
            if (ext_less_equal(large_power_value(i), v)) {
                v = ext_div(v, large_power_value(i));
                e += large_powers[i].k;
            }
        }
    } else if (ext_less(v, one)) {
        v = ext_div(v, inverse_1e20());
        e = -20;
    }

    int s = 20;
    while (s > 0 && ext_less(v, exact_power(s)))
        s--;
    e += s;

    int length = 0;
    extended ten = exact_power(1);
    while (length < 19 && !ext_is_zero(v)) {
        extended unit = exact_power(s);
        int count = 0;
        while (ext_less_equal(unit, v)) {
            v = ext_sub(v, unit);
            count++;
        }
        out->digits[length++] = static_cast<char>('0' + count);
        if (s > 0)
            s--;
        else
            v = ext_mul(v, ten);
    }
    out->digits[length] = '\0';
    out->length = length;
    out->exponent = e;
    out->exact = ext_is_zero(v);
}

// ---- round_digits ----------------------------------------------------------------

// Adds one unit in the last of the first n digits; a carry out of the first
// digit leaves "1" one place higher.
static void increase_digits(digit_string *d, int n) {
    int i = n - 1;
    while (i >= 0 && d->digits[i] == '9') {
        d->digits[i] = '0';
        i--;
    }
    if (i >= 0) {
        d->digits[i]++;
        d->length = n;
    } else {
        d->digits[0] = '1';
        d->length = 1;
        d->exponent++;
    }
    d->digits[d->length] = '\0';
}

void round_digits(digit_string *d, int n) {
    if (n >= d->length)
        return;
    if (d->digits[n] >= '5') {
        increase_digits(d, n);
    } else {
        d->length = n;
        d->digits[n] = '\0';
    }
}

// ---- writing -------------------------------------------------

static const char infinity_text[] = "infinity";

static int copy_text(const char *text, char *out) {
    int n = 0;
    while (text[n] != '\0') {
        out[n] = text[n];
        n++;
    }
    out[n] = '\0';
    return n;
}

// The digit of 0.D x 10^(e+1) at the place 10^place: D's digits, then zeros.
static char digit_at(const digit_string *d, int place) {
    int index = d->exponent - place;
    return index >= 0 && index < d->length ? d->digits[index] : '0';
}

int format_coordinate_reference(double value, char out[coordinate_text_size]) {
    if (!std::isfinite(value))
        return copy_text(infinity_text, out);

    extended v = ext_from_double(value);
    bool negative = ext_less(v, ext_zero());
    if (negative)
        v = ext_neg(v);

    // Below 0.0001 nothing reaches the third decimal. No double lies between
    // 1/10000 rounded to 64 bits and the exact 0.0001.
    if (ext_less(v, ext_div(ext_one(), exact_power(4))))
        return copy_text("0.000", out);

    digit_string d;
    decimal_digits(v, &d);
    int n = d.exponent + 4;
    if (n > 15)
        n = 15;
    round_digits(&d, n);

    int length = 0;
    if (negative && d.length > 0)
        out[length++] = '-';
    if (d.exponent < 0)
        out[length++] = '0';
    for (int place = d.exponent; place >= 0; place--)
        out[length++] = digit_at(&d, place);
    out[length++] = '.';
    for (int place = -1; place >= -3; place--)
        out[length++] = digit_at(&d, place);
    out[length] = '\0';
    return length;
}
