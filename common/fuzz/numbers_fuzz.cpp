// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes, read as UTF-8 and as UTF-16 text, through both number readings and the
// roundings and forms that follow them in the programs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/numbers.h"

namespace {

void Exercise(QStringView text, int digits) {
  const double lenient = LenientNumber(text);
  const std::optional<double> strict = StrictNumber(text);
  // A text that holds exactly one number reads the same either way.
  if (strict && *strict != lenient) std::abort();
  for (const double value : {lenient, strict.value_or(0.0)}) {
    if (const auto r16 = RoundToInt16(value)) (void)HexText(*r16);
    if (const auto r32 = RoundToInt32(value)) (void)HexText(*r32);
    (void)PlainNumber(value, digits);
    (void)PaddedNumber(value, digits);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int digits = size > 0 ? data[0] % 20 : 15;
  Exercise(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)), digits);
  std::u16string wide(size / 2, u'\0');
  if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * 2);
  Exercise(wide, digits);
  return 0;
}
