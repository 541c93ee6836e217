// Scan conversion speed: a path becomes an edge list, is sorted, and its scanner produces every row, as a
// fill does (spans without anti-aliasing, 4 x 4 sample rows with it). Reported as fills per second for
// glyph-sized paths, page-sized ones, a polygon of random vertices whose long edges cross all over, and one
// long subpath converted in bands.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterEdgeScanner.h"
#include "engine/raster/RasterPath.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kPageWidth = 2550;  // a letter page at 300 dpi
constexpr int32_t kPageHeight = 3300;

// A ring of two circles (outer clockwise, inner counter-clockwise) drawn with Bezier quarter arcs: the
// shape of an "o" when small.
void Ring(RasterPath* p, double cx, double cy, double outer, double inner) {
  const double k = 0.55228475;
  for (double r : {outer, -inner}) {
    const double a = std::fabs(r), s = r > 0 ? 1 : -1;
    p->MoveTo(cx + a, cy);
    p->CurveTo(cx + a, cy + s * k * a, cx + k * a, cy + s * a, cx, cy + s * a);
    p->CurveTo(cx - k * a, cy + s * a, cx - a, cy + s * k * a, cx - a, cy);
    p->CurveTo(cx - a, cy - s * k * a, cx - k * a, cy - s * a, cx, cy - s * a);
    p->CurveTo(cx + k * a, cy - s * a, cx + a, cy - s * k * a, cx + a, cy);
    p->Close(false);
  }
}

// A star polygon with many long crossing edges.
void Star(RasterPath* p, double cx, double cy, double radius, int points) {
  for (int i = 0; i < points; ++i) {
    const double t = 2 * kPi * ((i * (points / 2 - 1)) % points) / points;
    const double x = cx + radius * std::cos(t), y = cy + radius * std::sin(t);
    if (i == 0) p->MoveTo(x, y);
    else p->LineTo(x, y);
  }
  p->Close(false);
}

void ScanAll(const RasterPath& path, bool antiAlias, RasterBitmap* buffer) {
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  RasterEdgeList list(path, identity, 1.0, true);
  if (antiAlias) list.ScaleForAntiAlias();
  list.Sort();
  const int32_t rows = antiAlias ? 4 * kPageHeight - 1 : kPageHeight - 1;
  RasterEdgeScanner scanner(&list, false, 0, rows);
  int32_t x0, y0, x1, y1;
  if (antiAlias) {
    scanner.GetAntiAliasBounds(&x0, &y0, &x1, &y1);
    for (int32_t y = y0; y <= y1; ++y) {
      int32_t a, b;
      scanner.RenderAntiAliasRows(buffer, &a, &b, y);
      benchmark::DoNotOptimize(a);
    }
  } else {
    scanner.GetBounds(&x0, &y0, &x1, &y1);
    for (int32_t y = y0; y <= y1; ++y) {
      int32_t a, b;
      while (scanner.NextSpan(y, &a, &b)) benchmark::DoNotOptimize(a);
    }
  }
}

void Run(benchmark::State& state, const RasterPath& path, bool antiAlias) {
  RasterBitmap buffer(4 * kPageWidth, 4, 1, kMono1, false, true);
  for (auto _ : state) ScanAll(path, antiAlias, &buffer);
  state.counters["fills/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TextLikeFill(benchmark::State& state) {
  RasterPath glyph;
  Ring(&glyph, 1200.3, 1500.7, 6.2, 4.1);  // a 12-pixel "o"
  Run(state, glyph, state.range(0) != 0);
}
BENCHMARK(BM_TextLikeFill)->Arg(0)->Arg(1);

void BM_LargeCurvedFill(benchmark::State& state) {
  RasterPath ring;
  Ring(&ring, 1275, 1650, 1200, 900);
  Run(state, ring, state.range(0) != 0);
}
BENCHMARK(BM_LargeCurvedFill)->Arg(0)->Arg(1);

void BM_LargeStarFill(benchmark::State& state) {
  RasterPath star;
  Star(&star, 1275, 1650, 1250, 101);
  Run(state, star, state.range(0) != 0);
}
BENCHMARK(BM_LargeStarFill)->Arg(0)->Arg(1);

void BM_RandomLinesFill(benchmark::State& state) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, kPageWidth), y(0, kPageHeight);
  RasterPath lines;
  lines.MoveTo(x(rng), y(rng));
  for (int i = 1; i < 1000; ++i) lines.LineTo(x(rng), y(rng));
  lines.Close(false);
  Run(state, lines, state.range(0) != 0);
}
BENCHMARK(BM_RandomLinesFill)->Arg(0)->Arg(1);

// One subpath of 300,000 segments, a random walk over the page whose edges span tens of rows: more edges
// than a scanner holds steps for at once, so the rows are converted band by band.
void BM_LongWalkFill(benchmark::State& state) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> step(-120, 120);
  RasterPath walk;
  double x = kPageWidth / 2.0, y = kPageHeight / 2.0;
  walk.MoveTo(x, y);
  for (int i = 0; i < 300000; ++i) {
    x = std::clamp(x + step(rng), 0.0, kPageWidth - 1.0);
    y = std::clamp(y + step(rng), 0.0, kPageHeight - 1.0);
    walk.LineTo(x, y);
  }
  walk.Close(false);
  Run(state, walk, state.range(0) != 0);
}
BENCHMARK(BM_LongWalkFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
