// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion of a long mixed text: kana, kanji with letter-like trail bytes, half-width
// katakana, digits and letters.
#include <benchmark/benchmark.h>

#include "caseflip/caseflip_logic.h"

namespace caseflip {
namespace {

QString MixedText(qsizetype length) {
  const QString unit = QStringLiteral(u"ヂa表Bｱ1電xかなKanji漢字 ");
  QString text;
  text.reserve(length);
  while (text.size() < length) text += unit;
  text.truncate(length);
  return text;
}

void BM_ConvertCase100000(benchmark::State& state) {
  const QString text = MixedText(100000);
  const Case to = state.range(0) ? Case::kUpper : Case::kLower;
  for (auto _ : state) {
    QString converted = ConvertCase(text, to);
    benchmark::DoNotOptimize(converted);
  }
  state.SetItemsProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ConvertCase100000)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace caseflip

BENCHMARK_MAIN();
