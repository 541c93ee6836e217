// Drawing speed of the rasteriser on a letter page at 150 dpi in the device's format (B, G, R with an
// alpha plane): fills and strokes in megapixels per second (pixels of the shape's bounding box), anti-aliased
// rows per second, and glyph fills per second. The "General" cases force the per-pixel general step with a
// colour that claims to vary, for comparison with the span-level paths.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterGlyphBitmap.h"
#include "engine/raster/RasterPath.h"
#include "engine/raster/RasterPattern.h"
#include "engine/raster/RasterRenderer.h"
#include "tests/engine/raster/RasterTestHelpers.h"

namespace {

constexpr int32_t kPageWidth = 1275;
constexpr int32_t kPageHeight = 1650;
constexpr double kPi = 3.14159265358979323846;

class VaryingColor final : public RasterPattern {
 public:
  std::unique_ptr<RasterPattern> Copy() const override { return std::make_unique<VaryingColor>(); }
  void GetColor(int32_t, int32_t, uint8_t* out) const override { out[0] = out[1] = out[2] = 90; }
  bool IsStatic() const override { return false; }
};

struct Page {
  RasterBitmap bitmap{kPageWidth, kPageHeight, 1, kBgr8, true, true};
  RasterRenderer renderer;
  Page(bool antiAlias, bool general) : renderer(&bitmap, antiAlias, nullptr) {
    const uint8_t white[3] = {255, 255, 255};
    renderer.Clear(white, 0);
    const uint8_t color[3] = {20, 60, 200};
    if (general) {
      renderer.SetFillPattern(std::make_unique<VaryingColor>());
      renderer.SetStrokePattern(std::make_unique<VaryingColor>());
    } else {
      renderer.SetFillPattern(std::make_unique<RasterSolidColor>(color));
      renderer.SetStrokePattern(std::make_unique<RasterSolidColor>(color));
    }
  }
};

void SetPixelRate(benchmark::State& state, double pixelsPerIteration) {
  state.counters["MPixels/s"] =
      benchmark::Counter(pixelsPerIteration * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// A large opaque rectangle: span writes without anti-aliasing, full-coverage runs with it.
void BM_FillRect(benchmark::State& state) {
  Page page(state.range(0) != 0, state.range(1) != 0);
  for (auto _ : state) {
    RasterPath p;
    p.MoveTo(100.3, 100.3);
    p.LineTo(1100.6, 100.3);
    p.LineTo(1100.6, 1500.6);
    p.LineTo(100.3, 1500.6);
    p.Close(false);
    page.renderer.Fill(&p, false);
  }
  SetPixelRate(state, 1000.0 * 1400.0);
}
BENCHMARK(BM_FillRect)->ArgNames({"aa", "general"})->Args({0, 0})->Args({1, 0})->Args({1, 1});

// A disc: curved edges, so each anti-aliased row has partly covered pixels at both ends.
void BM_FillCircle(benchmark::State& state) {
  Page page(state.range(0) != 0, state.range(1) != 0);
  for (auto _ : state) {
    RasterPath p;
    rastertest::Circle(&p, 637, 825, 500);
    page.renderer.Fill(&p, false);
  }
  SetPixelRate(state, 1000.0 * 1000.0);
}
BENCHMARK(BM_FillCircle)->ArgNames({"aa", "general"})->Args({0, 0})->Args({1, 0})->Args({1, 1});

// Anti-aliased rows of small text-sized shapes: rows per second is what bounds text and thin-line pages.
void BM_AntiAliasRows(benchmark::State& state) {
  Page page(true, false);
  int64_t rows = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      RasterPath p;
      rastertest::Circle(&p, 50 + 11.3 * i, 300 + (i % 7), 4.6);
      page.renderer.Fill(&p, false);
      rows += 10;
    }
  }
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_AntiAliasRows);

// A zigzag polyline stroked with mitered outlines of width 4, or as a hairline.
void BM_Stroke(benchmark::State& state) {
  const double width = static_cast<double>(state.range(0));
  Page page(true, false);
  page.renderer.SetLineWidth(width);
  for (auto _ : state) {
    RasterPath p;
    p.MoveTo(50, 100);
    for (int i = 1; i <= 40; ++i) p.LineTo(50 + 29.0 * i, (i & 1) ? 1500 : 100);
    page.renderer.Stroke(p);
  }
  // Pixels covered: 40 segments of about 1400 pixels, width pixels wide (1 for a hairline).
  SetPixelRate(state, 40 * 1400.0 * (width > 0 ? width : 1));
}
BENCHMARK(BM_Stroke)->ArgName("width")->Arg(0)->Arg(4)->Arg(20);

// 12-pixel anti-aliased glyphs across the page, as text is drawn.
void BM_GlyphFill(benchmark::State& state) {
  Page page(true, false);
  uint8_t coverage[10 * 14];
  for (int i = 0; i < 140; ++i) coverage[i] = static_cast<uint8_t>((i * 37) % 5 == 0 ? 0 : (i * 53) & 0xFF);
  for (int i = 0; i < 140; i += 3) coverage[i] = 255;
  RasterGlyphBitmap glyph;
  glyph.x = 1;
  glyph.y = 11;
  glyph.width = 10;
  glyph.height = 14;
  glyph.antiAliased = true;
  glyph.data = coverage;
  int64_t glyphs = 0;
  for (auto _ : state) {
    for (int line = 0; line < 10; ++line) {
      for (int i = 0; i < 100; ++i) page.renderer.FillGlyph(40 + i * 11.5, 100 + line * 15, &glyph);
    }
    glyphs += 1000;
  }
  state.counters["glyphs/s"] = benchmark::Counter(static_cast<double>(glyphs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GlyphFill);

}  // namespace
