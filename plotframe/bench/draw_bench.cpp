// SPDX-License-Identifier: GPL-3.0-or-later
// The draw of "描画" onto the surface, at 100% and on a screen at 200% (the smoothed line at the
// device resolution): over the whole 16-bit range of x (65535 segments) and in the start-up
// coordinate system (2001 segments, most of them inside the area).
#include <benchmark/benchmark.h>

#include <QImage>

#include "plotframe/scale_plot.h"

namespace plotframe {
namespace {

void Draw(benchmark::State& state, const ScaleSystem& scale) {
  const int ratio = static_cast<int>(state.range(0));
  QImage surface(kSurfacePixels * ratio, QImage::Format_ARGB32_Premultiplied);
  surface.setDevicePixelRatio(ratio);
  for (auto _ : state) {
    surface.fill(Qt::transparent);
    const QPointF end =
        DrawPolyline(surface, scale, {0, 0}, ChirpPoints(DrawBounds(scale)), QColor(0, 128, 0));
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(surface.constBits());
  }
  state.counters["segments"] = double(ChirpPoints(DrawBounds(scale)).size());
}

void BM_DrawFullRange(benchmark::State& state) {
  // Scale left -32768 and width 65534: x runs from -32768 to 32766.
  Draw(state, ScaleSystem{-32768.0f, -800.0f, 65534.0f, 1600.0f});
}
BENCHMARK(BM_DrawFullRange)->ArgName("ratio")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DrawStartUp(benchmark::State& state) {
  Draw(state, ScaleSystem{0.0f, -800.0f, 2000.0f, 1600.0f});
}
BENCHMARK(BM_DrawStartUp)->ArgName("ratio")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace plotframe

BENCHMARK_MAIN();
