// Coordinate text: tovrek's own rules for reading a coordinate field into
// a double and writing a coordinate difference with three decimals. They are
// not correctly rounded conversions: reading rounds twice (to 64 bits, then to
// 53), writing keeps at most 15 significant digits and rounds halves away from
// zero, except the halves 0.3125 and 0.6875, which are written 0.312 and 0.687
// (the digits of a value below one come from a rounded scaled copy). The
// reference way (reference.h) defines every result; the fast paths here give
// exactly its results, bit for bit and byte for byte, by integer arithmetic
// where each step of the reference way is exact, and hand everything else to
// it.
#ifndef TOVREK_NUMBERS_COORDINATE_H
#define TOVREK_NUMBERS_COORDINATE_H

#include <cstddef>

#include "padded_text.h"
#include "tables.h"

// Reads the longest leading part of text[0, length) that fits the coordinate
// grammar; never fails. Equal to parse_coordinate_reference: while the
// significand stays below 2^64 its digits accumulate exactly in a 64-bit
// integer, and the one extended division by an exact 10^k and the rounding to
// a double are the reference ones. It hands over to the reference way when
// the significand would reach 2^64, when 28 or more digits follow the point
// (10^27 is the largest power of ten held exactly), or when an exponent letter
// ends the significand.
double parse_coordinate(const char *text, size_t length);

// The same reading, for a field of an item record as its padded line holds
// it, which the record's match leaves with only '.', '/' and digits: a field
// of 1 to 16 characters of digits and at most one point (in its last eight
// for 9 to 16) is read by one 8-byte load from text and, for 9 to 16
// characters, one more that ends at text + length. Any other field hands over
// to parse_coordinate. Only the field and the padding after it are read. A
// field with other bytes may read wrongly: the fast path tells a digit from a
// point or '/' by one bit of each byte, which needs no more in a record.
double parse_coordinate_field(padded_text field);

// Writes the characters of one coordinate (no NUL counted, one stored after
// them) and returns their count. Equal to format_coordinate_reference. Values
// from 0.0001 up to 10^20 in magnitude, and every smaller one ("0.000"), are
// written from integer arithmetic on the double's bits (below one on the
// reference scaled copy, one extended division); 10^20 and up, and values
// that are not finite, hand over to the reference way.
int format_coordinate(double value, char out[coordinate_text_size]);

#endif
