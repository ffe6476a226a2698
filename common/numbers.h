// SPDX-License-Identifier: GPL-3.0-or-later
// Number texts as the programs read and write them.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// The plain form: the value rounded to significantDigits significant digits (15 for doubles; pass
// 7 for single-precision values), in its shortest decimal text, "-" when negative, no leading
// blank: 15.6, 2, 0, -800, 0.001. From 10^significantDigits up, and below 0.00001, the exponent
// form: 1E+15, 1.5E-07. NaN and infinities give "NaN", "Inf", "-Inf".
QString PlainNumber(double value, int significantDigits = 15);

// The padded form: the plain form with a leading blank when the number is not negative.
QString PaddedNumber(double value, int significantDigits = 15);

// Lenient reading: skips leading blanks (spaces, tabs); "&H" and hex digits (either case), or an
// optional sign, digits and a decimal point; stops at the first character that belongs to no
// number; 0 when there is none. A hex value of at most four digits (leading zeros not counted) is
// a 16-bit value (&HFFFF is -1) unless a trailing "&" makes it 32-bit; five to eight digits are a
// 32-bit value (&HFFFFFFFF is -1). More digits give their magnitude, which fits no 32-bit
// integer; a decimal text too long for a double gives an infinity.
double LenientNumber(QStringView text);

// Strict reading: exactly one number (optional sign, digits, optional decimal point: "5." and
// ".5" are numbers) with blanks around it allowed; nothing otherwise, an empty text included, and
// nothing for a number too large for a double. No hex, no exponent.
std::optional<double> StrictNumber(QStringView text);

// To the nearest whole number, a half to the even neighbour; nothing when the result does not
// fit, or for NaN and infinities.
std::optional<int16_t> RoundToInt16(double value);
std::optional<int32_t> RoundToInt32(double value);

// Upper-case hex digits without prefix or leading zeros; a negative value as its eight
// two's-complement digits.
QString HexText(int32_t value);
