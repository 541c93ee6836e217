#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "engine/raster/RasterImageTransform.h"
#include "tests/engine/raster/RasterImageTestHelpers.h"
#include "tests/engine/raster/RasterTestHelpers.h"

using rastertest::Canvas;
using rastertest::Picture;

namespace {

// A w x h mask with every sample set.
Picture Full(int32_t w, int32_t h) {
  Picture p(w, h);
  std::fill(p.color.begin(), p.color.end(), 1);
  return p;
}

// The painted pixels' bounds on a white page with a black fill: x min, y min, x max, y max.
std::array<int32_t, 4> InkBounds(const Canvas& cv) {
  std::array<int32_t, 4> b = {INT32_MAX, INT32_MAX, -1, -1};
  for (int32_t y = 0; y < cv.bitmap->GetHeight(); ++y) {
    for (int32_t x = 0; x < cv.bitmap->GetWidth(); ++x) {
      if (cv.At(x, y) == 255) continue;
      b[0] = std::min(b[0], x);
      b[1] = std::min(b[1], y);
      b[2] = std::max(b[2], x);
      b[3] = std::max(b[3], y);
    }
  }
  return b;
}

Canvas BlackFill(int32_t w, int32_t h, RasterPixelFormat format = kMono8, bool aa = false) {
  Canvas cv(w, h, format, format != kMono1, aa);
  cv->SetFillPattern(rastertest::Solid(0, 0, 0));
  return cv;
}

}  // namespace

TEST(RasterImageMask, UprightPixelBoundsInPlainAndGlyphMode) {
  struct Case {
    double m[6];
    bool glyph;
    std::array<int32_t, 4> bounds;
  };
  const Case cases[] = {
      // Plain mode covers every pixel the picture touches, and one more at the far edges.
      {{10, 0, 0, 10, 5.2, 7.9}, false, {5, 7, 15, 17}},
      {{10, 0, 0, 10, 0, 0}, false, {0, 0, 10, 10}},
      // Glyph mode takes the pixels whose centres lie inside.
      {{10, 0, 0, 10, 5.2, 7.9}, true, {5, 8, 14, 17}},
      // A picture smaller than a pixel still paints one.
      {{0.3, 0, 0, 0.3, 2.1, 2.1}, true, {2, 2, 2, 2}},
      // Flipped: rows 10..20.
      {{10, 0, 0, -10, 5, 20}, false, {5, 10, 15, 20}},
  };
  for (const Case& c : cases) {
    Canvas cv = BlackFill(40, 40);
    Picture mask = Full(3, 3);
    EXPECT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 3, 3, c.m, c.glyph), kRasterOk);
    EXPECT_EQ(InkBounds(cv), c.bounds) << c.m[4] << " glyph " << c.glyph;
    const int32_t area = (c.bounds[2] - c.bounds[0] + 1) * (c.bounds[3] - c.bounds[1] + 1);
    EXPECT_EQ(cv.CountInked(), area);
    EXPECT_EQ(cv.Region(), c.bounds);
    EXPECT_EQ(mask.delivered, 3);
  }
}

TEST(RasterImageMask, FlippedMaskPutsItsFirstRowAtTheBottom) {
  Canvas cv = BlackFill(30, 30);
  Picture mask(1, 2);
  mask.At(0, 0) = 1;  // top row paints, bottom row does not
  const double m[6] = {10, 0, 0, -10, 5, 20};
  ASSERT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 1, 2, m, false), kRasterOk);
  // Scaled to 11 rows: the first source row covers the first 5 scaled rows, which land on rows 16..20.
  for (int32_t y = 10; y <= 20; ++y) EXPECT_EQ(cv.At(8, y), y >= 16 ? 0 : 255) << y;
}

TEST(RasterImageMask, BoxFilterValues) {
  // A 4 x 4 mask whose left half is painted.
  Picture mask(4, 4);
  for (int32_t y = 0; y < 4; ++y) mask.At(0, y) = mask.At(1, y) = 1;
  auto scale = [&](int32_t sw, int32_t sh) {
    mask.delivered = 0;
    RasterScaleWindow window{0, 0, sw, sh};
    return RasterRenderer::ScaleMask(Picture::MaskRow, &mask, 4, 4, sw, sh, window);
  };
  std::unique_ptr<RasterBitmap> half = scale(2, 2);
  EXPECT_EQ(half->GetFormat(), kMono8);
  EXPECT_EQ(half->GetRowSize(), 2);
  for (int32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(half->GetData()[y * 2], 255);
    EXPECT_EQ(half->GetData()[y * 2 + 1], 0);
  }
  EXPECT_EQ(scale(1, 1)->GetData()[0], 127);  // 8 of 16 samples
  // Up in one direction, down in the other.
  std::unique_ptr<RasterBitmap> wide = scale(8, 2);
  const uint8_t wideRow[8] = {255, 255, 255, 255, 0, 0, 0, 0};
  for (int32_t y = 0; y < 2; ++y) EXPECT_EQ(0, std::memcmp(wide->GetData() + y * 8, wideRow, 8));
  std::unique_ptr<RasterBitmap> narrow = scale(1, 8);
  for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(narrow->GetData()[y], 127);

  // Fully painted boxes: 255 when the box size divides 255 x 2^32, else 254.
  for (int32_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9}) {
    Picture full = Full(n, 1);
    RasterScaleWindow window{0, 0, 1, 1};
    std::unique_ptr<RasterBitmap> one = RasterRenderer::ScaleMask(Picture::MaskRow, &full, n, 1, 1, 1, window);
    EXPECT_EQ(one->GetData()[0], (n == 7 || n == 9) ? 254 : 255) << n;
  }
}

TEST(RasterImageMask, OnlyTheWindowIsComputed) {
  // Rows below the window are never asked for; a window's values are those of the whole scaled mask.
  Picture mask(5, 7);
  for (int32_t y = 0; y < 7; ++y) {
    for (int32_t x = 0; x < 5; ++x) mask.At(x, y) = (x * 3 + y * 5) % 4 == 0;
  }
  for (const auto& size : {std::array<int32_t, 2>{3, 4}, std::array<int32_t, 2>{13, 17}, {2, 19}, {11, 3}}) {
    mask.delivered = 0;
    std::unique_ptr<RasterBitmap> whole =
        RasterRenderer::ScaleMask(Picture::MaskRow, &mask, 5, 7, size[0], size[1], {0, 0, size[0], size[1]});
    const RasterScaleWindow part{size[0] / 3, size[1] / 3, size[0] - size[0] / 4, size[1] - size[1] / 3};
    mask.delivered = 0;
    std::unique_ptr<RasterBitmap> cut =
        RasterRenderer::ScaleMask(Picture::MaskRow, &mask, 5, 7, size[0], size[1], part);
    ASSERT_EQ(cut->GetWidth(), part.Width());
    ASSERT_EQ(cut->GetHeight(), part.Height());
    EXPECT_LT(mask.delivered, 7);
    for (int32_t y = 0; y < part.Height(); ++y) {
      for (int32_t x = 0; x < part.Width(); ++x) {
        EXPECT_EQ(cut->GetData()[y * cut->GetRowSize() + x],
                  whole->GetData()[(y + part.y0) * whole->GetRowSize() + x + part.x0]);
      }
    }
  }
}

TEST(RasterImageMask, SingularAndNonFiniteTransformsDrawNothing) {
  Canvas cv = BlackFill(20, 20);
  Picture mask = Full(2, 2);
  const double singular[6] = {1, 2, 2, 4, 0, 0};
  EXPECT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 2, 2, singular, false), kRasterSingularMatrix);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double bad1[6] = {nan, 0, 0, 10, 0, 0};
  const double bad2[6] = {10, 0, 0, 10, inf, 0};
  EXPECT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 2, 2, bad1, false), kRasterSingularMatrix);
  EXPECT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 2, 2, bad2, false), kRasterSingularMatrix);
  EXPECT_EQ(mask.asked, 0);
  EXPECT_EQ(cv.CountInked(), 0);
}

TEST(RasterImageMask, RotatedShearedAndFlippedMasksShowTheRightCells) {
  // A 5 x 4 checker-like mask under transforms that go through the mapped path.
  Picture mask(5, 4);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 5; ++x) mask.At(x, y) = (x + 2 * y) % 3 == 0;
  }
  const double pi = std::acos(-1.0);
  std::vector<std::array<double, 6>> transforms = {
      {0, 40, -40, 0, 60, 5},    // 90 degrees
      {-50, 0, 0, 40, 55, 5},    // mirrored left to right
      {-50, 0, 0, -40, 55, 50},  // 180 degrees
      {40, 10, 15, 35, 5, 5},    // sheared
  };
  for (double deg : {17.0, 45.0, 133.0, 250.0}) {
    const double a = deg * pi / 180, c = std::cos(a), s = std::sin(a);
    transforms.push_back({50 * c, 50 * s, -40 * s, 40 * c, 35, 35});
  }
  for (bool aa : {false, true}) {
    for (const auto& t : transforms) {
      Canvas cv = BlackFill(70, 70, kMono8, aa);
      mask.delivered = 0;
      ASSERT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 5, 4, t.data(), false), kRasterOk);
      const int32_t checked = rastertest::ForInteriorPixels(
          t.data(), 5, 4, 70, 70, 1.5, [&](int32_t x, int32_t y, int32_t cx, int32_t cy) {
            EXPECT_EQ(cv.At(x, y), mask.At(cx, cy) ? 0 : 255) << "at " << x << "," << y << " m0 " << t[0];
          });
      EXPECT_GT(checked, 300);
    }
  }
}

TEST(RasterImageMask, MappedPathMatchesTheUprightPathOnAQuarterTurnOfASymmetricMask) {
  // A mask symmetric under a quarter turn draws the same pixels upright and turned about the same square.
  Picture mask(4, 4);
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) mask.At(x, y) = (x == 0 || y == 3 || x == 3 || y == 0) ? 1 : 0;
  }
  Canvas upright = BlackFill(40, 40);
  Canvas turned = BlackFill(40, 40);
  const double m1[6] = {16, 0, 0, 16, 8, 8};
  const double m2[6] = {0, 16, -16, 0, 24, 8};
  ASSERT_EQ(upright->FillImageMask(Picture::MaskRow, &mask, 4, 4, m1, false), kRasterOk);
  mask.delivered = 0;
  ASSERT_EQ(turned->FillImageMask(Picture::MaskRow, &mask, 4, 4, m2, false), kRasterOk);
  // The mapped path covers the same 17 x 17 pixels (plain rounding widens both the same way).
  EXPECT_EQ(InkBounds(upright), InkBounds(turned));
}

TEST(RasterImageMask, FillAlphaAndClip) {
  Canvas cv = BlackFill(30, 30);
  cv->SetFillAlpha(0.5);
  RasterPath clip;
  rastertest::Rect(&clip, 0, 0, 12, 30);
  cv->ClipToPath(clip, false);
  Picture mask = Full(2, 2);
  const double m[6] = {19, 0, 0, 19, 5, 5};
  ASSERT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 2, 2, m, false), kRasterOk);
  EXPECT_EQ(cv->GetLastClipResult(), kClipPartial);
  EXPECT_EQ(cv.At(8, 8), 127);    // white under half-opaque black
  EXPECT_EQ(cv.At(12, 8), 255);   // outside the clip
  EXPECT_EQ(cv.At(4, 8), 255);    // outside the mask
  EXPECT_EQ(InkBounds(cv), (std::array<int32_t, 4>{5, 5, 11, 24}));
}

TEST(RasterImageMask, ClippedMaskEqualsTheFilledRectangleUnderTheSameClip) {
  // A full mask painted under a clip path leaves the same pixels as a fill of a rectangle that covers the
  // clip, with and without anti-aliasing: the clip's own coverage is all that shapes either.
  for (bool aa : {false, true}) {
    for (bool upright : {true, false}) {
      Canvas a = BlackFill(40, 40, kRgb8, aa);
      Canvas b = BlackFill(40, 40, kRgb8, aa);
      RasterPath clip;
      rastertest::Polygon(&clip, {10.3, 4.6, 33.2, 12.1, 20.7, 35.5, 3.3, 20.2});
      a->ClipToPath(clip, false);
      b->ClipToPath(clip, false);
      Picture mask = Full(3, 3);
      const double up[6] = {38, 0, 0, 38, 1, 1};
      const double turned[6] = {30, 30, -30, 30, 20, -10};
      ASSERT_EQ(a->FillImageMask(Picture::MaskRow, &mask, 3, 3, upright ? up : turned, false), kRasterOk);
      RasterPath cover;
      rastertest::Rect(&cover, 2, 2, 38, 38);
      ASSERT_EQ(b->Fill(&cover, false), kRasterOk);
      EXPECT_EQ(a.Bytes(), b.Bytes()) << "aa " << aa << " upright " << upright;
    }
  }
}

TEST(RasterImageMask, ShortSourceLeavesTheMissingRowsUnpainted) {
  Canvas cv = BlackFill(20, 20);
  Picture mask = Full(4, 4);
  mask.available = 2;
  const double m[6] = {8, 0, 0, 8, 0, 0};
  ASSERT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 4, 4, m, false), kRasterOk);
  EXPECT_EQ(mask.delivered, 2);
  EXPECT_EQ(InkBounds(cv), (std::array<int32_t, 4>{0, 0, 8, 3}));
  // A source that delivers nothing paints nothing.
  Canvas empty = BlackFill(20, 20);
  Picture none = Full(4, 4);
  none.available = 0;
  ASSERT_EQ(empty->FillImageMask(Picture::MaskRow, &none, 4, 4, m, false), kRasterOk);
  EXPECT_EQ(empty.CountInked(), 0);
}

TEST(RasterImageMask, HugeScalesOnlyBuildWhatThePageShows) {
  // Scaled a thousandfold (and more), upright and turned: the scaled mask would have 10^10 and more pixels;
  // only the page's share is built.
  Picture mask(100, 100);
  for (int32_t y = 0; y < 100; ++y) {
    for (int32_t x = 0; x < 100; ++x) mask.At(x, y) = x < 50;
  }
  const double upright[6] = {100000, 0, 0, 100000, -50000 + 20, -50000 + 20};
  const double flipped[6] = {100000, 0, 0, -100000, -50000 + 20, 50000 + 20};
  const double turned[6] = {70710, 70710, -70710, 70710, 20, -70710 + 20};
  const double giant[6] = {1e9, 0, 0, 1e9, -5e8 + 20, -5e8 + 20};
  for (const double* m : {upright, flipped, turned, giant}) {
    Canvas cv = BlackFill(40, 40, kMono8, true);
    mask.delivered = 0;
    ASSERT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 100, 100, m, false), kRasterOk);
    EXPECT_GT(cv.CountInked(), 0);
    EXPECT_LT(cv.CountInked(), 40 * 40);
  }
  // The upright one: the mask's middle column lies at x = 20.
  Canvas cv = BlackFill(40, 40);
  mask.delivered = 0;
  ASSERT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 100, 100, upright, false), kRasterOk);
  for (int32_t x = 0; x < 40; ++x) EXPECT_EQ(cv.At(x, 7), x < 20 ? 0 : 255) << x;
}

TEST(RasterImageMask, OneBitPageAndPositionalPattern) {
  Canvas cv(16, 16, kMono1, false, false);
  cv->SetFillPattern(rastertest::Solid(0, 0, 0));
  Picture mask = Full(1, 1);
  const double m[6] = {4.5, 0, 0, 4.5, 2, 2};
  ASSERT_EQ(cv->FillImageMask(Picture::MaskRow, &mask, 1, 1, m, false), kRasterOk);
  EXPECT_EQ(InkBounds(cv), (std::array<int32_t, 4>{2, 2, 6, 6}));

  const uint8_t red[3] = {255, 0, 0};
  Canvas solid = BlackFill(16, 16, kBgr8);
  Canvas positional = BlackFill(16, 16, kBgr8);
  solid->SetFillPattern(std::make_unique<RasterSolidColor>(red));
  positional->SetFillPattern(std::make_unique<rastertest::PositionalColor>(red));
  Picture checker(2, 2);
  checker.At(0, 0) = checker.At(1, 1) = 1;
  const double turned[6] = {0, 10, -10, 0, 13, 2};
  ASSERT_EQ(solid->FillImageMask(Picture::MaskRow, &checker, 2, 2, turned, false), kRasterOk);
  checker.delivered = 0;
  ASSERT_EQ(positional->FillImageMask(Picture::MaskRow, &checker, 2, 2, turned, false), kRasterOk);
  EXPECT_EQ(solid.Bytes(), positional.Bytes());
  EXPECT_EQ(solid.At(10, 4, 1), 0);    // cell (0, 0), turned
  EXPECT_EQ(solid.At(5, 4, 1), 255);   // cell (0, 1) is clear
}

TEST(RasterImageTransform, BandsCoverTheParallelogramRowByRow) {
  // Every row of the device box between the top and bottom corner gets exactly one span, and a narrow
  // picture still gets a row.
  const double thin[6] = {30, 0.2, 0, 0.3, 4, 4.2};
  RasterImageTransform t(thin, false);
  bool narrow = false;
  int32_t rows = 0;
  t.ForEachSpan(0, 0, 99, 99, &narrow, [&](int32_t xa, int32_t xb, int32_t y) {
    EXPECT_LT(xa, xb);
    EXPECT_GE(y, 3);
    ++rows;
  });
  EXPECT_GE(rows, 1);
  const double diamond[6] = {10, 10, -10, 10, 20, 0};
  RasterImageTransform d(diamond, false);
  std::vector<int32_t> seen;
  d.ForEachSpan(0, 0, 99, 99, &narrow, [&](int32_t, int32_t, int32_t y) { seen.push_back(y); });
  EXPECT_FALSE(narrow);
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i - 1] + 1);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 20);
  EXPECT_EQ(d.ScaledWidth(), 11);
  EXPECT_EQ(d.ScaledHeight(), 11);
}
