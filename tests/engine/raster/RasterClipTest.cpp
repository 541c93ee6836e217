/*
 * Tests RasterClip, a clip that keeps an integer pixel rectangle plus a list of clip paths and
 * answers point, span and rectangle queries against both. Axis-aligned rectangular paths only
 * shrink the rectangle, while other paths are added as clip paths. Copies share those paths, but
 * paths added later belong to one side only. With anti-aliasing on, queries use a 4 x 4 sub-sample
 * grid, and ClipAntiAliasRows clears the samples outside the clip in a one-bit buffer four times
 * the clip's width.
 */
#include "engine/raster/RasterClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

#include "engine/raster/RasterBitmap.h"
#include "engine/raster/RasterPath.h"
#include "tests/engine/raster/RasterTestHelpers.h"

namespace {

using rastertest::Coverage;
using rastertest::kIdentity;
using rastertest::Polygon;

// The diamond with corners (50, 5), (70, 25), (50, 45), (30, 25).
void Diamond(RasterClip* clip) {
  // Its edges are all diagonal, so it cannot fold into the rectangle and always becomes one clip
  // path.
  RasterPath p;
  Polygon(&p, {50, 5, 70, 25, 50, 45, 30, 25});
  clip->ClipToPath(p, kIdentity, 1.0, false);
}

}  // namespace

// The corners (0, 0) and (100, 50) give inclusive pixel bounds 0..99 and 0..49, because the far
// edge is exclusive.
TEST(RasterClip, RectangleTests) {
  RasterClip clip(0, 0, 100, 50, false);
  EXPECT_EQ(clip.GetXMinI(), 0);
  EXPECT_EQ(clip.GetXMaxI(), 99);
  EXPECT_EQ(clip.GetYMinI(), 0);
  EXPECT_EQ(clip.GetYMaxI(), 49);
  struct Case {
    int32_t x0, y0, x1, y1;
    RasterClipResult expected;
  } cases[] = {
      {0, 0, 99, 49, kClipAllInside},   {100, 0, 120, 10, kClipAllOutside}, {90, 40, 110, 60, kClipPartial},
      {-10, -10, -1, -1, kClipAllOutside}, {0, 49, 0, 49, kClipAllInside},  {-1, 0, 0, 0, kClipPartial},
  };
  // TestRect takes inclusive pixel corners. {-1, 0, 0, 0} straddles the left edge, so it is
  // partial rather than outside.
  for (const Case& c : cases) EXPECT_EQ(clip.TestRect(c.x0, c.y0, c.x1, c.y1), c.expected) << c.x0 << "," << c.y0;
  EXPECT_EQ(clip.TestSpan(0, 99, 49), kClipAllInside);
  // x1 = 100 passes xmax 99, so the span is partial. Row 50 is past ymax 49, so the next span is
  // outside.
  EXPECT_EQ(clip.TestSpan(0, 100, 3), kClipPartial);
  EXPECT_EQ(clip.TestSpan(0, 10, 50), kClipAllOutside);
  EXPECT_TRUE(clip.Contains(99, 49));
  EXPECT_FALSE(clip.Contains(100, 0));
  EXPECT_FALSE(clip.Contains(0, -1));

  // Corners in either order; the rectangle only shrinks.
  RasterClip swapped(100, 50, 0, 0, false);
  EXPECT_EQ(swapped.GetXMaxI(), 99);
  // The fractional edges take in the pixels they touch: 10.5 keeps pixel 10 and 20.5 keeps pixel
  // 20, both only partly covered.
  clip.ClipToRect(10.5, 0, 20.5, 50);
  EXPECT_EQ(clip.GetXMinI(), 10);
  EXPECT_EQ(clip.GetXMaxI(), 20);
  clip.ClipToRect(-100, -100, 1000, 1000);
  EXPECT_EQ(clip.GetXMinI(), 10);
  EXPECT_EQ(clip.GetXMaxI(), 20);
  EXPECT_EQ(clip.TestRect(11, 0, 19, 49), kClipAllInside);
  EXPECT_EQ(clip.TestRect(10, 0, 19, 49), kClipPartial);  // pixel 10 is only half inside
  EXPECT_TRUE(clip.Validate());
}

TEST(RasterClip, AxisAlignedPathsStayRectangles) {
  RasterClip clip(0, 0, 100, 50, false);
  RasterPath upright, flat;
  Polygon(&upright, {10, 10, 10, 40, 60, 40, 60, 10});  // first edge vertical
  clip.ClipToPath(upright, kIdentity, 1.0, false);
  EXPECT_EQ(clip.GetPathCount(), 0);
  EXPECT_EQ(clip.GetXMinI(), 10);
  EXPECT_EQ(clip.GetYMaxI(), 39);
  Polygon(&flat, {20, 5, 80, 5, 80, 30, 20, 30});  // first edge horizontal
  // Intersecting (10..60, 10..40) with (20..80, 5..30) gives pixels x 20..59 and y 10..29, with no
  // path kept.
  clip.ClipToPath(flat, kIdentity, 1.0, false);
  EXPECT_EQ(clip.GetPathCount(), 0);
  EXPECT_EQ(clip.GetXMinI(), 20);
  EXPECT_EQ(clip.GetXMaxI(), 59);
  EXPECT_EQ(clip.GetYMinI(), 10);
  EXPECT_EQ(clip.GetYMaxI(), 29);

  // The same rectangle rotated is a clip path.
  RasterPath rotated;
  Polygon(&rotated, {10, 10, 10, 40, 60, 40, 60, 10});
  // A rotation with cos 0.8 and sin 0.6, shifted by 30, leaves no edge axis-aligned.
  const double turn[6] = {0.8, 0.6, -0.6, 0.8, 30, 0};
  clip.ClipToPath(rotated, turn, 1.0, false);
  EXPECT_EQ(clip.GetPathCount(), 1);
  EXPECT_TRUE(clip.Validate());
}

TEST(RasterClip, EmptyClip) {
  RasterClip clip(0, 0, 100, 50, false);
  RasterPath lone;
  // A lone MoveTo encloses nothing, so the whole clip becomes empty.
  lone.MoveTo(5, 5);
  clip.ClipToPath(lone, kIdentity, 1.0, false);
  EXPECT_TRUE(clip.IsEmpty());
  EXPECT_EQ(clip.GetPathCount(), 0);
  EXPECT_EQ(clip.TestRect(0, 0, 99, 49), kClipAllOutside);
  EXPECT_EQ(clip.TestRect(-5, -5, 200, 200), kClipAllOutside);  // straddling an empty clip as well
  EXPECT_EQ(clip.TestSpan(-5, 200, 0), kClipAllOutside);
  EXPECT_FALSE(clip.Contains(0, 0));
  EXPECT_TRUE(clip.Validate());

  // Disjoint rectangles leave nothing either.
  RasterClip disjoint(0, 0, 100, 50, false);
  disjoint.ClipToRect(60, 0, 100, 50);
  // The kept range 60..100 and the new range 0..40 share no column.
  disjoint.ClipToRect(0, 0, 40, 50);
  EXPECT_EQ(disjoint.TestRect(0, 0, 99, 49), kClipAllOutside);
  EXPECT_FALSE(disjoint.Contains(50, 10));
}

TEST(RasterClip, RotatedPathByPointAndSpan) {
  RasterClip clip(0, 0, 100, 50, false);
  Diamond(&clip);
  ASSERT_EQ(clip.GetPathCount(), 1);
  struct Point {
    int32_t x, y;
    bool inside;
  } points[] = {
      {50, 25, true}, {30, 25, true},  {29, 25, false}, {70, 25, true}, {71, 25, false},
      {44, 10, true}, {43, 10, false}, {56, 10, true},  {57, 10, false}, {50, 4, false},
      {50, 5, true},  {50, 45, true},  {50, 46, false}, {0, 0, false},  {99, 49, false},
  };
  // At row 10 the table pins the inside run to pixels 44..56, one pixel wider on each side than
  // the diamond's span at y = 10 (45..55).
  for (const Point& p : points) EXPECT_EQ(clip.Contains(p.x, p.y), p.inside) << p.x << "," << p.y;
  // Pixels 46..54 lie inside the run at row 10, but 40..45 reach past its left end, which makes
  // the second span partial.
  EXPECT_EQ(clip.TestSpan(46, 54, 10), kClipAllInside);
  EXPECT_EQ(clip.TestSpan(40, 54, 10), kClipPartial);
  EXPECT_EQ(clip.TestSpan(0, 5, 10), kClipPartial);
  EXPECT_EQ(clip.TestSpan(200, 210, 10), kClipAllOutside);
  // With a clip path no rectangle is wholly inside, even one inside the path.
  EXPECT_EQ(clip.TestRect(48, 20, 52, 30), kClipPartial);
  EXPECT_EQ(clip.TestRect(101, 20, 120, 30), kClipAllOutside);
}

TEST(RasterClip, AntiAliasedPointAndSpanUseSubSamples) {
  // With anti-aliasing, pixel x maps to sub-sample columns 4x..4x+3.
  RasterClip clip(0, 0, 100, 50, true);
  Diamond(&clip);
  // The pixel's top-left sub-sample decides: (176, 40) lies left of the edge, (180, 40) on it.
  EXPECT_FALSE(clip.Contains(44, 10));
  EXPECT_TRUE(clip.Contains(45, 10));
  EXPECT_EQ(clip.TestSpan(46, 53, 10), kClipAllInside);
  EXPECT_EQ(clip.TestSpan(44, 53, 10), kClipPartial);
}

TEST(RasterClip, ClipAntiAliasRowsToTheRectangle) {
  RasterClip clip(0, 0, 30, 10, true);
  clip.ClipToRect(10.5, 0, 20.5, 10);
  // The buffer holds 120 one-bit samples (15 bytes) per row in 4 rows. The memset sets every
  // sample.
  RasterBitmap buffer(4 * 30, 4, 1, kMono1, false, true);
  std::memset(buffer.GetData(), 0xFF, 4 * 15);
  int32_t x0 = 0, x1 = 29;
  // The last argument is the pixel row. x0 and x1 are narrowed to the rectangle's pixels 10..20.
  // The edges sit at samples 42 and 82, so each of the 4 sample rows keeps part of pixels 10 and
  // 20.
  clip.ClipAntiAliasRows(&buffer, &x0, &x1, 3);
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(x1, 20);
  EXPECT_EQ(Coverage(buffer, 9), 0);
  EXPECT_EQ(Coverage(buffer, 10), 8);   // samples 42, 43 kept
  EXPECT_EQ(Coverage(buffer, 15), 16);
  EXPECT_EQ(Coverage(buffer, 20), 12);  // samples 80..82 kept
  EXPECT_EQ(Coverage(buffer, 21), 0);
  EXPECT_EQ(Coverage(buffer, 29), 0);
}

TEST(RasterClip, ClipAntiAliasRowsToAPath) {
  RasterClip clip(0, 0, 100, 50, true);
  Diamond(&clip);
  RasterBitmap buffer(4 * 100, 4, 1, kMono1, false, true);
  std::memset(buffer.GetData(), 0xFF, 4 * 50);
  int32_t x0 = 0, x1 = 99;
  // Row 25 is the diamond's widest row, spanning x 30..70, so pixel 30 holds the partly covered
  // edge samples.
  clip.ClipAntiAliasRows(&buffer, &x0, &x1, 25);
  EXPECT_EQ(Coverage(buffer, 29), 0);
  EXPECT_EQ(Coverage(buffer, 50), 16);
  EXPECT_EQ(Coverage(buffer, 71), 0);
  EXPECT_GT(Coverage(buffer, 30), 0);
  EXPECT_LT(Coverage(buffer, 30), 16);
}

TEST(RasterClip, CopyIsIndependent) {
  auto clip = std::make_unique<RasterClip>(0, 0, 100, 50, true);
  Diamond(clip.get());
  std::unique_ptr<RasterClip> copy = clip->Copy();
  // Narrowing the original after the copy was made leaves the copy's bounds at 99.
  clip->ClipToRect(0, 0, 10, 10);
  EXPECT_EQ(clip->GetXMaxI(), 9);
  clip.reset();
  EXPECT_EQ(copy->GetXMaxI(), 99);
  EXPECT_EQ(copy->GetPathCount(), 1);
  EXPECT_TRUE(copy->Contains(50, 25));
  EXPECT_FALSE(copy->Contains(10, 10));
  EXPECT_TRUE(copy->Validate());
}

// Saving a state copies its clip: the copy shares the clip paths instead of rebuilding them, and what either
// side adds later stays its own.
TEST(RasterClip, CopySharesItsPathsAndKeepsLaterOnesApart) {
  for (bool antiAlias : {false, true}) {
    auto clip = std::make_unique<RasterClip>(0, 0, 100, 50, antiAlias);
    Diamond(clip.get());
    std::unique_ptr<RasterClip> copy = clip->Copy();
    ASSERT_EQ(copy->GetPathCount(), 1);
    // Equal edge pointers show the first path is shared, not rebuilt.
    EXPECT_EQ(copy->GetPathEdges(0), clip->GetPathEdges(0));
    RasterPath band;
    Polygon(&band, {0, 20, 100, 22, 100, 30, 0, 28});
    // The band goes only to the copy, so the copy holds 2 paths while the original keeps 1.
    copy->ClipToPath(band, kIdentity, 1.0, true);
    EXPECT_EQ(copy->GetPathCount(), 2);
    EXPECT_EQ(clip->GetPathCount(), 1);
    EXPECT_TRUE(clip->Contains(50, 10));
    EXPECT_FALSE(copy->Contains(50, 10));
    clip.reset();  // the shared path outlives the clip that made it
    EXPECT_TRUE(copy->Contains(50, 25));
    EXPECT_FALSE(copy->Contains(25, 25));  // inside the band, outside the diamond
    EXPECT_TRUE(copy->Validate());
  }
}

TEST(RasterClip, HostileClipPathsRunClean) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {nan, inf, -inf, 1e300, -1e300, 0, 25, 60, -3};
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> pick(0, 8);
  RasterBitmap buffer(4 * 100, 4, 1, kMono1, false, true);
  // The seeded generator repeats the same mix of NaN, infinities and huge coordinates on every
  // run. Only Validate is asserted, and the query results are discarded.
  for (int round = 0; round < 40; ++round) {
    // Odd rounds turn anti-aliasing on, which ClipAntiAliasRows below needs.
    RasterClip clip(0, 0, 100, 50, round & 1);
    clip.ClipToRect(values[pick(rng)], values[pick(rng)], values[pick(rng)], values[pick(rng)]);
    for (int k = 0; k < 3; ++k) {
      RasterPath p;
      p.MoveTo(values[pick(rng)], values[pick(rng)]);
      for (int i = 0; i < 5; ++i) p.LineTo(values[pick(rng)], values[pick(rng)]);
      // The last flag alternates per path, so both of its settings meet hostile input.
      clip.ClipToPath(p, kIdentity, 1.0, k & 1);
    }
    ASSERT_TRUE(clip.Validate());
    std::unique_ptr<RasterClip> copy = clip.Copy();
    // Starting at y = -1 includes a row above the clip. Stepping by 3 reaches y = 50, one row
    // below it.
    for (int32_t y = -1; y <= 50; y += 3) {
      clip.Contains(20, y);
      clip.TestSpan(-5, 120, y);
      clip.TestRect(0, y, 99, y + 2);
      int32_t x0 = 0, x1 = 99;
      if (round & 1) clip.ClipAntiAliasRows(&buffer, &x0, &x1, y);
    }
  }
}
