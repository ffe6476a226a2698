// Number texts as the programs read and write them.
#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>

// The plain form: shortest decimal text, "-" when negative, no leading blank (15 significant
// digits for doubles; pass 7 for single-precision values).
QString PlainNumber(double value, int significantDigits = 15);

// The padded form: the plain form with a leading blank when the number is not negative.
QString PaddedNumber(double value, int significantDigits = 15);

// Lenient reading: skips leading blanks; "&H" and hex digits, or an optional sign, digits and a
// decimal point; stops at the first character that belongs to no number; 0 when there is none.
// A hex text of at most four digits is a 16-bit value (&HFFFF is -1) unless a trailing "&" makes
// it 32-bit; longer hex texts are 32-bit values (&HFFFFFFFF is -1).
double LenientNumber(QStringView text);

// Strict reading: exactly one number (optional sign, digits, optional decimal point) with blanks
// around it allowed; nothing otherwise, an empty text included.
std::optional<double> StrictNumber(QStringView text);

// To the nearest whole number, a half to the even neighbour; nothing when it does not fit.
std::optional<int16_t> RoundToInt16(double value);
std::optional<int32_t> RoundToInt32(double value);

// Upper-case hex digits without prefix or leading zeros; a negative value as its eight
// two's-complement digits.
QString HexText(int32_t value);
