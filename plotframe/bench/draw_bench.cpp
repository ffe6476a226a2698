// SPDX-License-Identifier: GPL-3.0-or-later
// The draw of "描画" over the whole 16-bit range of x: 65535 segments onto the surface.
#include <benchmark/benchmark.h>

#include <QImage>

#include "plotframe/scale_plot.h"

namespace plotframe {
namespace {

void BM_DrawFullRange(benchmark::State& state) {
  // Scale left -32768 and width 65534: x runs from -32768 to 32766.
  const ScaleSystem scale{-32768.0f, -800.0f, 65534.0f, 1600.0f};
  QImage surface(kSurfacePixels, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    surface.fill(Qt::transparent);
    const std::vector<QPoint> points = ChirpPoints(DrawBounds(scale));
    const QPointF end = DrawPolyline(surface, scale, {0, 0}, points, QColor(0, 128, 0));
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(surface.constBits());
  }
  state.counters["segments"] = double(ChirpPoints(DrawBounds(scale)).size());
}
BENCHMARK(BM_DrawFullRange)->Unit(benchmark::kMillisecond);

// The same on a screen at 200%: the smoothed line at the device resolution.
void BM_DrawFullRangeTwoX(benchmark::State& state) {
  const ScaleSystem scale{-32768.0f, -800.0f, 65534.0f, 1600.0f};
  QImage surface(kSurfacePixels * 2, QImage::Format_ARGB32_Premultiplied);
  surface.setDevicePixelRatio(2.0);
  for (auto _ : state) {
    surface.fill(Qt::transparent);
    const QPointF end =
        DrawPolyline(surface, scale, {0, 0}, ChirpPoints(DrawBounds(scale)), QColor(0, 128, 0));
    benchmark::DoNotOptimize(end);
    benchmark::DoNotOptimize(surface.constBits());
  }
}
BENCHMARK(BM_DrawFullRangeTwoX)->Unit(benchmark::kMillisecond);

// The start-up coordinate system: 2001 segments, most of them inside the area.
void BM_DrawStartUp(benchmark::State& state) {
  const ScaleSystem scale{0.0f, -800.0f, 2000.0f, 1600.0f};
  QImage surface(kSurfacePixels, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    surface.fill(Qt::transparent);
    const QPointF end =
        DrawPolyline(surface, scale, {0, 0}, ChirpPoints(DrawBounds(scale)), QColor(0, 128, 0));
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(BM_DrawStartUp)->Unit(benchmark::kMicrosecond);

void BM_DrawStartUpTwoX(benchmark::State& state) {
  const ScaleSystem scale{0.0f, -800.0f, 2000.0f, 1600.0f};
  QImage surface(kSurfacePixels * 2, QImage::Format_ARGB32_Premultiplied);
  surface.setDevicePixelRatio(2.0);
  for (auto _ : state) {
    surface.fill(Qt::transparent);
    const QPointF end =
        DrawPolyline(surface, scale, {0, 0}, ChirpPoints(DrawBounds(scale)), QColor(0, 128, 0));
    benchmark::DoNotOptimize(end);
  }
}
BENCHMARK(BM_DrawStartUpTwoX)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace plotframe

BENCHMARK_MAIN();
