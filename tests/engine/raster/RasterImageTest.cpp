#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/raster/RasterPipe.h"
#include "tests/engine/raster/RasterImageTestHelpers.h"
#include "tests/engine/raster/RasterTestHelpers.h"

using rastertest::Canvas;
using rastertest::Picture;

namespace {

Picture Gray(int32_t w, int32_t h, std::initializer_list<uint8_t> values) {
  Picture p(w, h);
  std::copy(values.begin(), values.end(), p.color.begin());
  return p;
}

// The scaled image of the whole picture.
std::unique_ptr<RasterBitmap> ScaleAll(Picture* p, int32_t sw, int32_t sh) {
  p->delivered = 0;
  return RasterRenderer::ScaleImage(Picture::ImageRow, p, p->comps, p->hasAlpha, p->w, p->h, sw, sh, {0, 0, sw, sh});
}

std::vector<uint8_t> Row(const RasterBitmap& b, int32_t y) {
  const uint8_t* p = b.GetData() + static_cast<int64_t>(y) * b.GetRowSize();
  return std::vector<uint8_t>(p, p + b.GetRowBytes());
}

}  // namespace

TEST(RasterImage, UnitScaleKeepsEveryPixelAndHalfScaleAveragesThem) {
  Picture p = Gray(2, 2, {10, 20, 30, 40});
  Canvas cv(8, 8, kMono8, true, false);
  const double unit[6] = {1, 0, 0, 1, 0, 0};
  ASSERT_EQ(cv->DrawImage(Picture::ImageRow, &p, kMono8, false, 2, 2, unit), kRasterOk);
  EXPECT_EQ(cv.At(0, 0), 10);
  EXPECT_EQ(cv.At(1, 0), 20);
  EXPECT_EQ(cv.At(0, 1), 30);
  EXPECT_EQ(cv.At(1, 1), 40);
  EXPECT_EQ(cv.At(2, 0), 255);
  EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{0, 0, 1, 1}));

  Canvas small(8, 8, kMono8, true, false);
  p.delivered = 0;
  const double half[6] = {0.5, 0, 0, 0.5, 3, 3};
  ASSERT_EQ(small->DrawImage(Picture::ImageRow, &p, kMono8, false, 2, 2, half), kRasterOk);
  EXPECT_EQ(small.At(3, 3), 25);  // 100 / 4
  EXPECT_EQ(small.CountInked(), 1);
}

TEST(RasterImage, BoxFilterStepsUpAndDown) {
  // Five columns onto three (boxes of 1, 2, 2 columns) and three onto five (1, 2, 2 copies).
  Picture five = Gray(5, 1, {10, 20, 31, 40, 51});
  EXPECT_EQ(Row(*ScaleAll(&five, 3, 1), 0), (std::vector<uint8_t>{10, 25, 45}));
  Picture three = Gray(3, 1, {7, 8, 9});
  EXPECT_EQ(Row(*ScaleAll(&three, 5, 1), 0), (std::vector<uint8_t>{7, 8, 8, 9, 9}));
  // Rows the same way; boxes of three equal bytes lose one (the average is truncated).
  Picture column = Gray(1, 3, {255, 255, 255});
  EXPECT_EQ(ScaleAll(&column, 1, 1)->GetData()[0], 254);
  Picture square = Gray(2, 2, {200, 200, 200, 200});
  EXPECT_EQ(ScaleAll(&square, 1, 1)->GetData()[0], 200);
  // Both directions at once, each component on its own, and alpha like a gray image.
  Picture rgb(4, 2, 3, true);
  for (int32_t x = 0; x < 4; ++x) {
    for (int32_t y = 0; y < 2; ++y) {
      rgb.At(x, y, 0) = static_cast<uint8_t>(x * 60);
      rgb.At(x, y, 1) = static_cast<uint8_t>(y * 100);
      rgb.At(x, y, 2) = 17;
      rgb.AlphaAt(x, y) = x < 2 ? 255 : 0;
    }
  }
  std::unique_ptr<RasterBitmap> s = ScaleAll(&rgb, 2, 1);
  EXPECT_EQ(s->GetFormat(), kRgb8);
  EXPECT_EQ(Row(*s, 0), (std::vector<uint8_t>{30, 50, 17, 150, 50, 17}));
  EXPECT_EQ(s->GetAlphaPlane()[0], 255);
  EXPECT_EQ(s->GetAlphaPlane()[1], 0);
  std::unique_ptr<RasterBitmap> up = ScaleAll(&rgb, 8, 3);
  EXPECT_EQ(up->GetAlphaPlane()[3 * 8 - 3], 0);
  EXPECT_EQ(Row(*up, 2)[3 * 5], 120);
}

TEST(RasterImage, ColourOrderOfTheThreeByteFormats) {
  Picture red(1, 1, 3);
  red.At(0, 0, 0) = 255;
  const double m[6] = {3, 0, 0, 3, 1, 1};
  Canvas bgr(6, 6, kBgr8, true, false, 0);
  ASSERT_EQ(bgr->DrawImage(Picture::ImageRow, &red, kBgr8, false, 1, 1, m), kRasterOk);
  const uint8_t* px = bgr.bitmap->GetData() + bgr.bitmap->GetRowSize() * 2 + 3 * 2;
  EXPECT_EQ(px[0], 0);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 255);
  Canvas rgb(6, 6, kRgb8, true, false, 0);
  red.delivered = 0;
  ASSERT_EQ(rgb->DrawImage(Picture::ImageRow, &red, kRgb8, false, 1, 1, m), kRasterOk);
  px = rgb.bitmap->GetData() + rgb.bitmap->GetRowSize() * 2 + 3 * 2;
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[2], 0);
  // A source that does not suit the bitmap is refused before anything is read.
  red.delivered = 0;
  EXPECT_EQ(bgr->DrawImage(Picture::ImageRow, &red, kRgb8, false, 1, 1, m), kRasterModeMismatch);
  EXPECT_EQ(rgb->DrawImage(Picture::ImageRow, &red, kMono8, false, 1, 1, m), kRasterModeMismatch);
  EXPECT_EQ(red.delivered, 0);
  const double singular[6] = {1, 2, 2, 4, 0, 0};
  EXPECT_EQ(rgb->DrawImage(Picture::ImageRow, &red, kRgb8, false, 1, 1, singular), kRasterSingularMatrix);
}

TEST(RasterImage, FlippedImageReversesItsRowsAndItsAlpha) {
  Picture p(1, 2, 1, true);
  p.At(0, 0) = 0;
  p.At(0, 1) = 100;
  p.AlphaAt(0, 0) = 255;
  p.AlphaAt(0, 1) = 0;
  Canvas cv(10, 10, kMono8, true, false);
  const double m[6] = {3, 0, 0, -7, 1, 8};  // rows 1..8, first source row at the bottom
  ASSERT_EQ(cv->DrawImage(Picture::ImageRow, &p, kMono8, true, 1, 2, m), kRasterOk);
  // 8 scaled rows: source row 0 fills scaled rows 0..3, which land on device rows 8..5.
  for (int32_t y = 1; y <= 8; ++y) EXPECT_EQ(cv.At(2, y), y >= 5 ? 0 : 255) << y;
}

TEST(RasterImage, RotatedMirroredAndShearedImagesShowTheRightPixels) {
  Picture p(6, 5, 3);
  for (int32_t y = 0; y < 5; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      p.At(x, y, 0) = static_cast<uint8_t>(40 * x);
      p.At(x, y, 1) = static_cast<uint8_t>(50 * y);
      p.At(x, y, 2) = static_cast<uint8_t>((x * y * 37) & 0xFF);
    }
  }
  const double pi = std::acos(-1.0);
  std::vector<std::array<double, 6>> transforms = {
      {60, 0, 0, 50, 5, 5},      // upright
      {60, 0, 0, -50, 5, 55},    // flipped
      {0, 60, -50, 0, 60, 5},    // quarter turn
      {-60, 0, 0, 50, 65, 5},    // mirrored
      {-60, 0, 0, -50, 65, 55},  // half turn
      {45, 12, 20, 40, 5, 5},    // sheared
  };
  for (double deg : {10.0, 45.0, 100.0, 300.0}) {
    const double a = deg * pi / 180, c = std::cos(a), s = std::sin(a);
    transforms.push_back({60 * c, 60 * s, -50 * s, 50 * c, 35, 35});
  }
  for (RasterPixelFormat format : {kRgb8, kBgr8}) {
    for (bool aa : {false, true}) {
      for (const auto& t : transforms) {
        Canvas cv(70, 70, format, true, aa);
        p.delivered = 0;
        ASSERT_EQ(cv->DrawImage(Picture::ImageRow, &p, format, false, 6, 5, t.data()), kRasterOk);
        const int32_t checked = rastertest::ForInteriorPixels(
            t.data(), 6, 5, 70, 70, 1.5, [&](int32_t x, int32_t y, int32_t cx, int32_t cy) {
              for (int32_t i = 0; i < 3; ++i) {
                ASSERT_EQ(cv.At(x, y, i), p.At(cx, cy, i)) << x << "," << y << " m " << t[0] << " " << t[1];
              }
            });
        EXPECT_GT(checked, 500);
      }
    }
  }
}

TEST(RasterImage, AlphaAndFillOpacityBlend) {
  Picture p(2, 1, 1, true);
  p.At(0, 0) = 0;
  p.At(1, 0) = 0;
  p.AlphaAt(0, 0) = 255;
  p.AlphaAt(1, 0) = 0;
  Canvas cv(10, 4, kMono8, true, false);
  cv->SetFillAlpha(0.5);
  const double m[6] = {4, 0, 0, 1, 0, 0};  // columns 0..4, rows 0..1
  ASSERT_EQ(cv->DrawImage(Picture::ImageRow, &p, kMono8, true, 2, 1, m), kRasterOk);
  EXPECT_EQ(cv.At(0, 0), 127);  // black at half opacity
  EXPECT_EQ(cv.At(4, 0), 255);  // transparent
  // The turned path uses the alpha too.
  Canvas turned(10, 10, kMono8, true, true);
  p.delivered = 0;
  const double t[6] = {0, 8, -2, 0, 6, 1};
  ASSERT_EQ(turned->DrawImage(Picture::ImageRow, &p, kMono8, true, 2, 1, t), kRasterOk);
  EXPECT_EQ(turned.At(5, 2), 0);
  EXPECT_EQ(turned.At(5, 7), 255);
}

TEST(RasterImage, RectangleClipSplitsTheImageIntoAnUntestedPartAndMargins) {
  // The unclipped part is image columns and rows 6..14 at (5, 5); the margins are drawn pixel by pixel. An
  // image of one colour so gives exactly what a fill of a covering rectangle gives under the same clip.
  for (bool aa : {false, true}) {
    Canvas a(30, 30, kRgb8, true, aa);
    Canvas b(30, 30, kRgb8, true, aa);
    for (Canvas* cv : {&a, &b}) {
      RasterPath clip;
      rastertest::Rect(&clip, 10.5, 10.5, 20.2, 20.2);
      (*cv)->ClipToPath(clip, false);
    }
    Picture p(20, 20, 3);
    for (size_t i = 0; i < p.color.size(); i += 3) p.color[i] = 200;
    const double m[6] = {19.5, 0, 0, 19.5, 5, 5};
    ASSERT_EQ(a->DrawImage(Picture::ImageRow, &p, kRgb8, false, 20, 20, m), kRasterOk);
    EXPECT_EQ(a->GetLastClipResult(), kClipPartial);
    b->SetFillPattern(rastertest::Solid(200, 0, 0));
    RasterPath cover;
    rastertest::Rect(&cover, 0, 0, 30, 30);
    ASSERT_EQ(b->Fill(&cover, false), kRasterOk);
    EXPECT_EQ(a.Bytes(), b.Bytes()) << "aa " << aa;
    if (aa) {
      EXPECT_GT(a.At(10, 15, 1), 0);     // half covered by the clip
      EXPECT_LT(a.At(10, 15, 1), 255);
    } else {
      EXPECT_EQ(a.At(10, 15, 1), 0);     // the whole pixel counts as inside
    }
    EXPECT_EQ(a.At(15, 15, 1), 0);
    EXPECT_EQ(a.At(9, 15, 1), 255);
  }
}

TEST(RasterImage, ClipPathsSendTheWholeImageThroughTheTestedPath) {
  for (bool aa : {false, true}) {
    for (bool upright : {true, false}) {
      Canvas a(40, 40, kBgr8, true, aa);
      Canvas b(40, 40, kBgr8, true, aa);
      for (Canvas* cv : {&a, &b}) {
        RasterPath clip;
        rastertest::Polygon(&clip, {8.2, 3.5, 36.1, 18.9, 14.4, 37.3});
        (*cv)->ClipToPath(clip, false);
      }
      Picture p(3, 3, 3);
      for (size_t i = 0; i < p.color.size(); i += 3) {
        p.color[i] = 10;
        p.color[i + 1] = 120;
        p.color[i + 2] = 230;
      }
      const double up[6] = {38, 0, 0, 38, 1, 1};
      const double turned[6] = {30, 30, -30, 30, 20, -10};
      ASSERT_EQ(a->DrawImage(Picture::ImageRow, &p, kBgr8, false, 3, 3, upright ? up : turned), kRasterOk);
      b->SetFillPattern(rastertest::Solid(10, 120, 230));
      RasterPath cover;
      rastertest::Rect(&cover, 0, 0, 40, 40);
      ASSERT_EQ(b->Fill(&cover, false), kRasterOk);
      EXPECT_EQ(a.Bytes(), b.Bytes()) << "aa " << aa << " upright " << upright;
    }
  }
}

// A source that stops early (a decode that failed part-way or was refused) draws the rows it delivered and
// leaves the rest of the page as it was, whatever the transform; one that delivers nothing draws nothing.
TEST(RasterImage, ShortImageLeavesUndeliveredRowsUndrawn) {
  struct Case {
    const char* name;
    double m[6];
    int32_t available;
    int32_t drawnRows;  // device rows (upright cases) or pixels of column 1 (rotated) that take the picture
  };
  // The picture is 2 x 4 source rows onto 4 x 8 pixels, two per source row.
  const Case cases[] = {
      {"upright, one row", {3.5, 0, 0, 7.5, 0, 0}, 1, 2},
      {"upright, none", {3.5, 0, 0, 7.5, 0, 0}, 0, 0},
      {"upright, all", {3.5, 0, 0, 7.5, 0, 0}, 4, 8},
      {"flipped, one row", {3.5, 0, 0, -7.5, 0, 7.5}, 1, 2},
      {"scaled down, three rows", {1.5, 0, 0, 1.5, 0, 0}, 3, 1},
      {"rotated, one row", {0.2, 3.5, -7.5, 0.2, 7.5, 0}, 1, 2},
      {"rotated, none", {0.2, 3.5, -7.5, 0.2, 7.5, 0}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(2, 4);
    std::fill(p.color.begin(), p.color.end(), 200);
    p.available = c.available;
    Canvas cv(8, 8, kMono8, true, false);
    ASSERT_EQ(cv->DrawImage(Picture::ImageRow, &p, kMono8, false, 2, 4, c.m), kRasterOk);
    int32_t dark = 0, black = 0;
    for (int32_t y = 0; y < 8; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        dark += cv.At(x, y) != 255;
        black += cv.At(x, y) < 150;
      }
    }
    EXPECT_EQ(black, 0);  // nothing is painted as if the missing rows were zero samples
    if (c.drawnRows == 0) EXPECT_EQ(dark, 0);
    else EXPECT_GT(dark, 0);
    if (c.m[1] == 0) {
      // Upright: exactly the delivered rows' device rows, at the end the picture starts from.
      const bool flipped = c.m[3] < 0;
      const int32_t rows = static_cast<int32_t>(c.m[3] < 0 ? -c.m[3] : c.m[3]) + 1;
      for (int32_t y = 0; y < rows; ++y) {
        const bool drawn = flipped ? y >= rows - c.drawnRows : y < c.drawnRows;
        EXPECT_EQ(cv.At(0, y), drawn ? 200 : 255) << y;
      }
    }
  }
}

TEST(RasterImage, OneBitPageTakesGrayImages) {
  Picture p = Gray(2, 1, {0, 255});
  Canvas cv(8, 8, kMono1, false, false);
  const double m[6] = {3.5, 0, 0, 2, 0, 0};
  ASSERT_EQ(cv->DrawImage(Picture::ImageRow, &p, kMono8, false, 2, 1, m), kRasterOk);
  EXPECT_EQ(cv.At(0, 0), 0);
  EXPECT_EQ(cv.At(3, 2), 255);
}

TEST(RasterImage, HugeScalesOnlyBuildWhatThePageShows) {
  Picture p(64, 64, 3);
  for (int32_t y = 0; y < 64; ++y) {
    for (int32_t x = 0; x < 64; ++x) p.At(x, y, 0) = static_cast<uint8_t>(x * 4);
  }
  const double upright[6] = {64000, 0, 0, 64000, -32000, -32000};
  const double turned[6] = {45254, 45254, -45254, 45254, 10, -45244};
  for (const double* m : {upright, turned}) {
    Canvas cv(30, 30, kRgb8, true, true);
    p.delivered = 0;
    ASSERT_EQ(cv->DrawImage(Picture::ImageRow, &p, kRgb8, false, 64, 64, m), kRasterOk);
    EXPECT_EQ(cv.At(15, 15, 1), 0);  // painted
  }
  // The upright picture: column 32 of the image starts at device x = 0.
  Canvas cv(30, 30, kRgb8, true, false);
  p.delivered = 0;
  ASSERT_EQ(cv->DrawImage(Picture::ImageRow, &p, kRgb8, false, 64, 64, upright), kRasterOk);
  EXPECT_EQ(cv.At(0, 0, 0), 128);
  EXPECT_EQ(cv.At(29, 29, 0), 128);
}
