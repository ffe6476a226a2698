// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace {

bool IsBlank(QChar c) {
  return c == u' ' || c == u'\t';
}

bool IsDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

int HexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= u'0' && u <= u'9') return u - u'0';
  if (u >= u'a' && u <= u'f') return u - u'a' + 10;
  if (u >= u'A' && u <= u'F') return u - u'A' + 10;
  return -1;
}

// Where a decimal number (optional sign, digits, optional point and digits) starts at pos, the
// position after it and its value. A number needs at least one digit.
struct DecimalScan {
  size_t end = 0;
  bool found = false;
  double value = 0.0;
};

DecimalScan ScanDecimal(QStringView text, size_t pos) {
  DecimalScan scan;
  std::string ascii;
  size_t i = pos;
  if (i < size_t(text.size()) && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-') ascii.push_back('-');
    ++i;
  }
  bool digits = false;
  bool nonZeroWhole = false;
  while (i < size_t(text.size()) && IsDigit(text[i])) {
    nonZeroWhole = nonZeroWhole || text[i] != u'0';
    ascii.push_back(char(text[i].unicode()));
    digits = true;
    ++i;
  }
  if (i < size_t(text.size()) && text[i] == u'.') {
    ascii.push_back('.');
    ++i;
    while (i < size_t(text.size()) && IsDigit(text[i])) {
      ascii.push_back(char(text[i].unicode()));
      digits = true;
      ++i;
    }
  }
  if (!digits) return scan;
  scan.found = true;
  scan.end = i;
  const bool negative = !ascii.empty() && ascii.front() == '-';
  // from_chars reads no "+" and needs a digit before the point.
  std::string body = negative ? ascii.substr(1) : ascii;
  if (body.front() == '.') body.insert(body.begin(), '0');
  double magnitude = 0.0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    // Too many digits before the point overflow; only zeros there means a value too small.
    magnitude = nonZeroWhole ? HUGE_VAL : 0.0;
  }
  scan.value = negative ? -magnitude : magnitude;
  return scan;
}

}  // namespace

QString PlainNumber(double value, int significantDigits) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");
  const int digits = std::clamp(significantDigits, 1, 17);
  if (value == 0.0) return QStringLiteral("0");

  // The value rounded to the given significant digits, as d.ddd and a decimal exponent.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, std::fabs(value));
  const std::string text(buf);
  const size_t ePos = text.find('e');
  std::string mantissa = text.substr(0, ePos);
  const int exponent = std::atoi(text.c_str() + ePos + 1);
  mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();

  // Built by appending only: gcc 12 at -O3 sees a false overlap in "literal" + std::string
  // (-Werror=restrict inside libstdc++).
  const std::string_view digitsText(mantissa);
  std::string out;
  out.reserve(digitsText.size() + 32);
  if (value < 0) out.push_back('-');
  if (exponent >= digits || exponent < -5) {
    // Beyond what the digits can show in place, the exponent form: 1.5E+20, 1E-07.
    out.append(digitsText.substr(0, 1));
    if (digitsText.size() > 1) out.append(".").append(digitsText.substr(1));
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out.append(exp);
  } else if (exponent < 0) {
    out.append("0.").append(size_t(-exponent - 1), '0').append(digitsText);
  } else if (size_t(exponent) + 1 >= digitsText.size()) {
    out.append(digitsText).append(size_t(exponent) + 1 - digitsText.size(), '0');
  } else {
    const size_t whole = size_t(exponent) + 1;
    out.append(digitsText.substr(0, whole)).append(".").append(digitsText.substr(whole));
  }
  return QString::fromLatin1(out);
}

QString PaddedNumber(double value, int significantDigits) {
  const QString plain = PlainNumber(value, significantDigits);
  return plain.startsWith(u'-') ? plain : u' ' + plain;
}

double LenientNumber(QStringView text) {
  size_t i = 0;
  const size_t n = size_t(text.size());
  while (i < n && IsBlank(text[i])) ++i;

  if (i + 1 < n && text[i] == u'&' && (text[i + 1] == u'H' || text[i + 1] == u'h')) {
    i += 2;
    // Leading zeros do not count: the value decides whether it is a 16-bit or a 32-bit number.
    while (i < n && text[i] == u'0') ++i;
    double magnitude = 0.0;
    int significant = 0;
    for (int d; i < n && (d = HexDigitValue(text[i])) >= 0; ++i) {
      magnitude = magnitude * 16.0 + d;
      ++significant;
    }
    const bool longForm = i < n && text[i] == u'&';
    // More than 32 bits cannot be a value: hand back the magnitude so that a conversion fails.
    if (significant > 8) return magnitude;
    const auto bits = static_cast<uint32_t>(magnitude);
    if (!longForm && bits <= 0xFFFFu) return static_cast<int16_t>(static_cast<uint16_t>(bits));
    return static_cast<int32_t>(bits);
  }

  const DecimalScan scan = ScanDecimal(text, i);
  return scan.found ? scan.value : 0.0;
}

std::optional<double> StrictNumber(QStringView text) {
  size_t begin = 0;
  size_t end = size_t(text.size());
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  const DecimalScan scan = ScanDecimal(text.first(qsizetype(end)), begin);
  if (!scan.found || scan.end != end || !std::isfinite(scan.value)) return std::nullopt;
  return scan.value;
}

namespace {

// Nearest whole number, a half to the even neighbour, whatever rounding mode is in force.
double RoundHalfEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1.0;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

template <typename Int>
std::optional<Int> RoundTo(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = RoundHalfEven(value);
  if (rounded < double(std::numeric_limits<Int>::min()) ||
      rounded > double(std::numeric_limits<Int>::max()))
    return std::nullopt;
  return static_cast<Int>(rounded);
}

}  // namespace

std::optional<int16_t> RoundToInt16(double value) {
  return RoundTo<int16_t>(value);
}

std::optional<int32_t> RoundToInt32(double value) {
  return RoundTo<int32_t>(value);
}

QString HexText(int32_t value) {
  return QString::number(static_cast<uint32_t>(value), 16).toUpper();
}
