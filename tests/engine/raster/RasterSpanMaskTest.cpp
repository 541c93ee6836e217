// Span masks in the clip: the spans of a path clip exactly as the path does, coverage becomes as many
// sub-samples as the gamma table says, and the collector stops at its bound.
#include "engine/raster/RasterSpanMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterClip.h"
#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterEdgeScanner.h"
#include "engine/raster/RasterPath.h"
#include "tests/engine/raster/RasterTestHelpers.h"

namespace {

using rastertest::Coverage;
using rastertest::kIdentity;

constexpr int32_t kWidth = 100, kHeight = 50;

// A circle and a diamond crossing it, with a hole the even-odd rule would make.
void Shape(RasterPath* p) {
  rastertest::Circle(p, 40.3, 24.7, 18.2);
  rastertest::Polygon(p, {70, 3.5, 93.25, 25, 70, 46.5, 47.5, 25});
}

// The spans of the path as a clip of that anti-aliasing keeps them.
std::shared_ptr<const RasterSpanMask> SpansOf(const RasterPath& path, bool antiAlias) {
  RasterEdgeList list(path, kIdentity, 1.0, true);
  const int32_t rows = antiAlias ? 4 * kHeight : kHeight;
  if (antiAlias) list.ScaleForAntiAlias();
  list.Sort();
  RasterEdgeScanner scanner(&list, false, 0, rows - 1);
  RasterSpanCollector collector(rows);
  EXPECT_TRUE(collector.AddScanner(&scanner, 0, rows - 1));
  return collector.Finish();
}

// Coverage 0..16 of every pixel of row y once the clip has cut a full buffer.
std::vector<int32_t> ClippedRow(RasterClip* clip, int32_t y) {
  RasterBitmap buffer(4 * kWidth, 4, 1, kMono1, false, true);
  std::memset(buffer.GetData(), 0xFF, static_cast<size_t>(buffer.GetRowSize()) * 4);
  int32_t x0 = 0, x1 = kWidth - 1;
  clip->ClipAntiAliasRows(&buffer, &x0, &x1, y);
  std::vector<int32_t> row(kWidth);
  for (int32_t x = 0; x < kWidth; ++x) row[x] = x < x0 || x > x1 ? 0 : Coverage(buffer, x);
  return row;
}

}  // namespace

TEST(RasterSpanMask, SpansOfAPathClipAsThePathDoes) {
  for (bool antiAlias : {false, true}) {
    SCOPED_TRACE(antiAlias);
    RasterPath path;
    Shape(&path);
    RasterClip byPath(0, 0, kWidth, kHeight, antiAlias);
    byPath.ClipToPath(path, kIdentity, 1.0, false);
    RasterClip bySpans(0, 0, kWidth, kHeight, antiAlias);
    bySpans.ClipToSpans(SpansOf(path, antiAlias));
    ASSERT_TRUE(bySpans.Validate());
    EXPECT_TRUE(bySpans.HasShapes());
    // The rectangle shrinks to the spans' pixels.
    EXPECT_NEAR(bySpans.GetXMinI(), 22, 1);
    EXPECT_NEAR(bySpans.GetXMaxI(), 93, 1);
    for (int32_t y = -1; y <= kHeight; ++y) {
      for (int32_t x = -1; x <= kWidth; ++x) {
        ASSERT_EQ(bySpans.Contains(x, y), byPath.Contains(x, y)) << x << "," << y;
      }
      for (int32_t x = 0; x < kWidth; x += 7) {
        const RasterClipResult spans = bySpans.TestSpan(x, x + 6, y), outline = byPath.TestSpan(x, x + 6, y);
        // Outside the spans' rectangle the spans know at once what the path finds out span by span.
        if (outline == kClipAllOutside) {
          EXPECT_EQ(spans, kClipAllOutside);
        }
        if (spans != kClipAllOutside) {
          EXPECT_EQ(spans, outline) << x << "," << y;
        }
      }
      if (antiAlias && y >= 0 && y < kHeight) {
        ASSERT_EQ(ClippedRow(&bySpans, y), ClippedRow(&byPath, y)) << y;
      }
    }
    EXPECT_EQ(bySpans.TestRect(0, 0, 10, 10), kClipAllOutside);
    EXPECT_EQ(bySpans.TestRect(30, 20, 50, 30), kClipPartial);
    // Copies share the mask.
    std::unique_ptr<RasterClip> copy = bySpans.Copy();
    EXPECT_EQ(copy->GetMaskCount(), 1);
    EXPECT_EQ(copy->Contains(40, 25), bySpans.Contains(40, 25));
  }
}

TEST(RasterSpanMask, CoverageBecomesTheSamplesItsGammaValueCounts) {
  uint8_t gamma[17];
  for (int i = 0; i <= 16; ++i) gamma[i] = static_cast<uint8_t>(std::floor(255.0 * std::pow(i / 16.0, 1.5) + 0.5));
  // Pixels 10..26 of row 3 carry the 17 gamma values, from none to full.
  std::vector<uint8_t> row(17);
  for (int i = 0; i <= 16; ++i) row[i] = gamma[i];
  RasterSpanCollector collector(4 * kHeight);
  ASSERT_TRUE(collector.AddCoverageRow(row.data(), 10, 17, 3, true, gamma));
  RasterClip clip(0, 0, kWidth, kHeight, true);
  clip.ClipToSpans(collector.Finish());
  const std::vector<int32_t> cut = ClippedRow(&clip, 3);
  for (int i = 0; i <= 16; ++i) EXPECT_EQ(cut[10 + i], i) << i;
  // For whole-pixel questions a pixel with few samples is outside, a full one inside.
  EXPECT_FALSE(clip.Contains(12, 3));
  EXPECT_TRUE(clip.Contains(26, 3));

  // An edge of partly covered pixels leaves no gap in a run: six samples, from the full side.
  const uint8_t edge[4] = {gamma[6], 255, 255, gamma[6]};
  RasterSpanCollector runs(4 * kHeight);
  ASSERT_TRUE(runs.AddCoverageRow(edge, 0, 4, 0, true, gamma));
  const std::shared_ptr<const RasterSpanMask> mask = runs.Finish();
  EXPECT_TRUE(mask->ContainsSpan(2, 13, 3));  // the sub-row with two samples of each edge pixel
  EXPECT_FALSE(mask->Contains(1, 3));
  EXPECT_FALSE(mask->Contains(14, 3));
  EXPECT_TRUE(mask->ContainsSpan(0, 15, 2));

  // Without anti-aliasing a pixel is inside from half coverage on.
  const uint8_t half[3] = {127, 128, 255};
  RasterSpanCollector whole(kHeight);
  ASSERT_TRUE(whole.AddCoverageRow(half, 5, 3, 7, false, gamma));
  RasterClip plain(0, 0, kWidth, kHeight, false);
  plain.ClipToSpans(whole.Finish());
  EXPECT_FALSE(plain.Contains(5, 7));
  EXPECT_EQ(plain.TestSpan(6, 7, 7), kClipAllInside);
  EXPECT_EQ(plain.TestSpan(5, 7, 7), kClipPartial);
  EXPECT_EQ(plain.TestSpan(3, 5, 7), kClipAllOutside);  // outside the spans' rectangle
}

TEST(RasterSpanMask, EmptyMasksEmptyTheClipAndTheCollectorStopsAtItsBound) {
  RasterSpanCollector none(kHeight);
  RasterClip clip(0, 0, kWidth, kHeight, false);
  clip.ClipToSpans(none.Finish());
  EXPECT_TRUE(clip.IsEmpty());
  EXPECT_EQ(clip.TestRect(0, 0, kWidth - 1, kHeight - 1), kClipAllOutside);

  RasterSpanCollector bounded(kHeight, 10);
  for (int32_t y = 0; y < 10; ++y) EXPECT_TRUE(bounded.Add(y, 0, 3));
  EXPECT_TRUE(bounded.Add(kHeight, 0, 3));  // outside the rows: dropped, not counted
  EXPECT_FALSE(bounded.IsFull());
  EXPECT_FALSE(bounded.Add(10, 0, 3));
  EXPECT_TRUE(bounded.IsFull());
  const std::shared_ptr<const RasterSpanMask> mask = bounded.Finish();
  EXPECT_TRUE(mask->Contains(0, 9));
  EXPECT_FALSE(mask->Contains(0, 10));
}
