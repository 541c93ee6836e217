#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/raster/RasterPipe.h"
#include "tests/engine/raster/RasterTestHelpers.h"

using rastertest::Canvas;

namespace {

// A source bitmap whose pixel (x, y) has colour (10 x, 20 y, 100) and alpha 40 x (x + y) capped at 255.
std::unique_ptr<RasterBitmap> Source(RasterPixelFormat format, int w, int h, bool alpha) {
  auto bm = std::make_unique<RasterBitmap>(w, h, 1, format, alpha, true);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = bm->GetData() + y * bm->GetRowSize() + 3 * x;
      const uint8_t rgb[3] = {static_cast<uint8_t>(10 * x), static_cast<uint8_t>(20 * y), 100};
      p[0] = format == kBgr8 ? rgb[2] : rgb[0];
      p[1] = rgb[1];
      p[2] = format == kBgr8 ? rgb[0] : rgb[2];
      if (alpha) bm->GetAlphaPlane()[y * w + x] = static_cast<uint8_t>(std::min(255, 40 * (x + y)));
    }
  }
  return bm;
}

}  // namespace

TEST(RasterComposite, SourceAlphaIsTheShapeAndFillAlphaTheInputAlpha) {
  Canvas cv(8, 8, kRgb8, true, false, 200, 255);
  cv->SetFillAlpha(0.5);  // input alpha 128
  std::unique_ptr<RasterBitmap> src = Source(kRgb8, 4, 4, true);
  ASSERT_EQ(cv->Composite(src.get(), 1, 1, 2, 3, 3, 3, true, false), kRasterOk);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      const int sx = 1 + c, sy = 1 + r;
      const int aSrc = Div255(std::min(255, 40 * (sx + sy)) * 128);
      // Over an opaque destination: alpha stays 255, colour mixes by aSrc / 255.
      EXPECT_EQ(cv.Alpha(2 + c, 3 + r), 255);
      EXPECT_EQ(cv.At(2 + c, 3 + r, 0), ((255 - aSrc) * 200 + aSrc * 10 * sx) / 255) << r << "," << c;
      EXPECT_EQ(cv.At(2 + c, 3 + r, 1), ((255 - aSrc) * 200 + aSrc * 20 * sy) / 255);
    }
  }
  EXPECT_EQ(cv.At(1, 3), 200);
  EXPECT_EQ(cv.At(5, 3), 200);
  EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{2, 3, 4, 5}));
}

// Pixels a group never painted are stepped over: neither the destination's colour nor its alpha changes.
TEST(RasterComposite, TransparentGroupLeavesEveryPixelAlone) {
  Canvas cv(4, 1, kBgr8, true, false, 77, 255);
  cv.bitmap->GetAlphaPlane()[2] = 0;
  cv.bitmap->GetAlphaPlane()[3] = 0;
  RasterBitmap group(4, 1, 1, kBgr8, true, true);
  std::memset(group.GetData(), 150, 12);
  std::memset(group.GetAlphaPlane(), 0, 4);
  cv->Composite(&group, 0, 0, 0, 0, 4, 1, true, false);
  EXPECT_EQ(cv.At(0, 0), 77);
  EXPECT_EQ(cv.At(1, 0, 2), 77);
  EXPECT_EQ(cv.At(2, 0), 77);
  EXPECT_EQ(cv.Alpha(2, 0), 0);
  EXPECT_EQ(cv.Alpha(1, 0), 255);
}

TEST(RasterComposite, ClipIsTestedPerPixelUnlessNoClip) {
  Canvas cv(8, 8, kMono8, true, false, 255, 0);
  cv->GetClip()->ClipToRect(0, 0, 4, 8);
  RasterBitmap src(8, 8, 1, kMono8, false, true);
  std::memset(src.GetRowsBase(), 0, static_cast<size_t>(src.GetRowBytes()) * 8);
  cv->Composite(&src, 0, 0, 2, 2, 4, 2, false, false);
  EXPECT_EQ(cv.Alpha(3, 2), 255);
  EXPECT_EQ(cv.Alpha(4, 2), 0);
  EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{2, 2, 3, 3}));
  cv->Composite(&src, 0, 0, 2, 5, 4, 2, true, false);
  EXPECT_EQ(cv.Alpha(5, 6), 255);
  EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{2, 2, 5, 6}));
}

// Rectangles reaching past either bitmap touch only the part inside both.
TEST(RasterComposite, RectanglesAreClampedToBothBitmaps) {
  for (bool blit : {false, true}) {
    SCOPED_TRACE(blit);
    Canvas cv(10, 6, kBgr8, true, false, 255, 255);
    std::unique_ptr<RasterBitmap> src = Source(kBgr8, 5, 5, true);
    struct R {
      int sx, sy, dx, dy, w, h;
    };
    for (const R& r : {R{-3, -3, 0, 0, 6, 6}, R{0, 0, 7, 4, 5, 5}, R{2, 2, -4, -1, 30, 30}, R{0, 0, 0, 0, 0x7fffffff, 0x7fffffff},
                       R{-0x7fffffff, 0, 0x7fffffff, 0, 0x7fffffff, 3}, R{4, 4, 9, 5, -5, 3}}) {
      if (blit) {
        EXPECT_EQ(cv->BlitTransparent(src.get(), r.sx, r.sy, r.dx, r.dy, r.w, r.h), kRasterOk);
      } else {
        EXPECT_EQ(cv->Composite(src.get(), r.sx, r.sy, r.dx, r.dy, r.w, r.h, r.sx & 1, false), kRasterOk);
      }
      if (r.sx == -3 && blit) {
        // Source (0..2, 0..2) lands at (3..5, 3..5); nothing else moved.
        EXPECT_EQ(cv.At(3, 3, 0), 0);
        EXPECT_EQ(cv.At(4, 3, 0), 10);
        EXPECT_EQ(cv.At(5, 5, 1), 40);
        EXPECT_EQ(cv.Alpha(4, 3), 0);
        EXPECT_EQ(cv.Alpha(2, 3), 255);
        EXPECT_EQ(cv.At(6, 3, 0), 255);
      }
    }
  }
}

TEST(RasterComposite, FormatsMustMatch) {
  Canvas cv(4, 4, kRgb8, true, false, 9, 9);
  RasterBitmap bgr(4, 4, 1, kBgr8, true, true);
  std::memset(bgr.GetRowsBase(), 0, static_cast<size_t>(bgr.GetRowBytes()) * 4);
  const std::vector<uint8_t> before = cv.Bytes();
  EXPECT_EQ(cv->Composite(&bgr, 0, 0, 0, 0, 4, 4, true, false), kRasterModeMismatch);
  EXPECT_EQ(cv->BlitTransparent(&bgr, 0, 0, 0, 0, 4, 4), kRasterModeMismatch);
  EXPECT_EQ(cv.Bytes(), before);
}

TEST(RasterComposite, BlitCopiesWithoutBlendingAndMakesTransparent) {
  Canvas cv(12, 3, kMono1, false, false, 0);
  RasterBitmap src(12, 3, 1, kMono1, false, true);
  std::memset(src.GetRowsBase(), 0, static_cast<size_t>(src.GetRowBytes()) * 3);
  src.GetData()[src.GetRowSize()] = 0xA5;  // row 1: bits 1 0 1 0 0 1 0 1
  ASSERT_EQ(cv->BlitTransparent(&src, 0, 1, 3, 0, 8, 1), kRasterOk);
  const int expect[12] = {0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0};
  for (int x = 0; x < 12; ++x) EXPECT_EQ(cv.At(x, 0), expect[x] ? 255 : 0) << x;

  Canvas rgb(4, 2, kRgb8, true, false, 50, 200);
  std::unique_ptr<RasterBitmap> s = Source(kRgb8, 4, 2, true);
  ASSERT_EQ(rgb->BlitTransparent(s.get(), 1, 1, 0, 0, 3, 1), kRasterOk);
  EXPECT_EQ(rgb.At(0, 0, 0), 10);
  EXPECT_EQ(rgb.At(2, 0, 1), 20);
  EXPECT_EQ(rgb.Alpha(0, 0), 0);  // the source was opaque there
  EXPECT_EQ(rgb.Alpha(3, 0), 200);
  EXPECT_TRUE(rgb.RegionEmpty());  // the modified region is not touched
}

TEST(RasterComposite, Background) {
  Canvas rgb(3, 1, kBgr8, true, false, 40, 0);
  rgb.bitmap->GetAlphaPlane()[1] = 255;
  rgb.bitmap->GetAlphaPlane()[2] = 128;
  const uint8_t white[3] = {255, 255, 255};
  rgb->CompositeBackground(white);
  EXPECT_EQ(rgb.At(0, 0), 255);
  EXPECT_EQ(rgb.At(1, 0), 40);
  EXPECT_EQ(rgb.At(2, 0), Div255(40 * 128 + 127 * 255));
  for (int x = 0; x < 3; ++x) EXPECT_EQ(rgb.Alpha(x, 0), 255);

  // Each component meets its own colour component, whatever the byte order.
  Canvas bgr(1, 1, kBgr8, true, false, 0, 0);
  const uint8_t orange[3] = {250, 120, 5};
  bgr->CompositeBackground(orange);
  EXPECT_EQ(bgr.At(0, 0, 0), 250);
  EXPECT_EQ(bgr.At(0, 0, 2), 5);

  // 1-bit: a set bit with alpha 128 over black stays set (128), a set bit with alpha 127 clears.
  Canvas mono(2, 1, kMono1, true, false, 255, 0);
  mono.bitmap->GetAlphaPlane()[0] = 128;
  mono.bitmap->GetAlphaPlane()[1] = 127;
  const uint8_t black[3] = {0, 0, 0};
  mono->CompositeBackground(black);
  EXPECT_EQ(mono.At(0, 0), 255);
  EXPECT_EQ(mono.At(1, 0), 0);
}

// Rows of every kind of alpha, in blocks of eight and between them, flatten pixel by pixel to
// p a / 255 + c (255 - a) / 255, rounded, within the region only.
TEST(RasterComposite, BackgroundOfMixedRowsMatchesThePixelFormula) {
  const int w = 45;
  const uint8_t paper[3] = {250, 120, 5};
  for (RasterPixelFormat format : {kRgb8, kBgr8}) {
    Canvas cv(w, 2, format, true, false, 0, 0);
    std::vector<uint8_t> before(3 * w), alphas(w);
    for (int x = 0; x < w; ++x) {
      // Opaque, clear and mixed runs: 0..7 opaque, 8..15 clear, then a mix.
      alphas[x] = static_cast<uint8_t>(x < 8 ? 255 : x < 16 ? 0 : (x * 37) % 256);
      for (int c = 0; c < 3; ++c) before[3 * x + c] = static_cast<uint8_t>(x * 11 + c * 70);
    }
    for (int y = 0; y < 2; ++y) {
      std::memcpy(cv.bitmap->GetData() + y * cv.bitmap->GetRowSize(), before.data(), before.size());
      std::memcpy(cv.bitmap->GetAlphaPlane() + y * w, alphas.data(), alphas.size());
    }
    cv->CompositeBackground(paper, 2, 1, 41, 1);
    const uint8_t* row0 = cv.bitmap->GetData();
    const uint8_t* row1 = row0 + cv.bitmap->GetRowSize();
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 3; ++c) {
        const int i = 3 * x + c;
        const int paperByte = paper[format == kBgr8 ? 2 - c : c];
        const int flat = Div255(before[i] * alphas[x] + (255 - alphas[x]) * paperByte);
        EXPECT_EQ(row1[i], x >= 2 && x <= 41 ? flat : before[i]) << format << " " << x << " " << c;
        EXPECT_EQ(row0[i], before[i]);
      }
      // The whole plane is opaque afterwards, inside the region and out.
      EXPECT_EQ(cv.Alpha(x, 0), 255);
      EXPECT_EQ(cv.Alpha(x, 1), 255);
    }
  }
}

// Long clear stretches pass in wide steps; a clear pixel whose colour is not paper (as BlitTransparent leaves
// one) still flattens to paper, and an opaque one keeps its colour. The page form ends with its plane clear
// underneath but opaque to every reader.
TEST(RasterComposite, ClearStretchesFlattenToPaperInBothForms) {
  const int w = 100;
  const uint8_t paper[3] = {250, 120, 5};
  for (bool pageForm : {false, true}) {
    Canvas cv(w, 1, kBgr8, true, false, 0, 0);
    uint8_t* row = cv.bitmap->GetData();
    for (int x = 0; x < w; ++x) {
      row[3 * x] = paper[2];
      row[3 * x + 1] = paper[1];
      row[3 * x + 2] = paper[0];
    }
    for (int x : {45, 90}) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 1;
    row[3 * 70] = row[3 * 70 + 1] = row[3 * 70 + 2] = 9;
    cv.bitmap->GetAlphaPlane()[70] = 255;
    if (pageForm) {
      cv->FlattenPage(paper, 0, 0, w - 1, 0);
    } else {
      cv->CompositeBackground(paper, 0, 0, w - 1, 0);
    }
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(cv.At(x, 0, 0), x == 70 ? 9 : paper[0]) << pageForm << " " << x;
      EXPECT_EQ(cv.At(x, 0, 2), x == 70 ? 9 : paper[2]) << pageForm << " " << x;
      EXPECT_EQ(cv.Alpha(x, 0), 255);
    }
    EXPECT_EQ(cv.bitmap->TakeClearAlphaPlane(), pageForm);
    if (pageForm) {
      for (int x = 0; x < w; ++x) EXPECT_EQ(cv.Alpha(x, 0), 0) << x;
    }
  }
}

// A page whose drawing reported its pixels is flattened through the marked blocks alone and made paper again
// by clearing only those: drawn, opaque and half-covered pixels, in blocks inside the rectangle and at its
// unaligned ends, and a clear pixel of another colour (which the flattening itself makes paper). Untouched
// blocks stay unmarked.
TEST(RasterComposite, PageFlattenWalksTheReportedBlocksAndTheNextClearResetsThem) {
  const int w = 70, h = 3;
  const uint8_t paper[3] = {250, 120, 5};
  for (RasterPixelFormat format : {kBgr8, kRgb8, kMono8}) {
    Canvas cv(w, h, format, true, false, 0, 0);
    std::vector<uint8_t> marks(static_cast<size_t>(h * RasterRenderer::DrawnBlocksPerRow(w)), 1);
    cv->SetDrawnBlocks(marks.data());
    cv->Clear(paper, 0);
    for (uint8_t m : marks) ASSERT_EQ(m, 0);
    cv->ClearModifiedRegion();
    const int bpp = format == kMono8 ? 1 : 3;
    struct Drawn {
      int x, y;
      uint8_t color, alpha;
    } drawn[] = {{13, 1, 9, 255}, {40, 1, 50, 100}, {60, 1, 1, 0}, {3, 2, 7, 255}, {66, 0, 7, 30}};
    for (const Drawn& d : drawn) {
      std::memset(cv.bitmap->GetData() + d.y * cv.bitmap->GetRowSize() + d.x * bpp, d.color, bpp);
      cv.bitmap->GetAlphaPlane()[d.y * w + d.x] = d.alpha;
      cv->ExtendModifiedSpan(d.x, d.x, d.y);
    }
    EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{3, 0, 66, 2}));
    int32_t badX = -1, badY = -1;
    EXPECT_TRUE(cv->UnmarkedBlocksAreClear(paper, 3, 0, 66, 2, &badX, &badY));
    const int perRow = static_cast<int>(RasterRenderer::DrawnBlocksPerRow(w));
    EXPECT_EQ(marks[perRow + 1], 1) << format;
    EXPECT_EQ(marks[perRow + 3], 0) << format;
    cv->FlattenPage(paper, 3, 0, 66, 2);
    EXPECT_EQ(cv.At(13, 1), 9) << format;
    EXPECT_EQ(cv.At(60, 1), paper[0]) << format;
    EXPECT_EQ(cv.At(40, 1), Div255(50 * 100 + 155 * paper[0])) << format;
    cv->ClearWithin(paper, 0, 3, 0, 66, 2);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < bpp; ++c) ASSERT_EQ(cv.At(x, y, c), paper[c]) << format << " " << x << "," << y;
        ASSERT_EQ(cv.Alpha(x, y), 0) << x << "," << y;
      }
    }
    for (uint8_t m : marks) EXPECT_EQ(m, 0);
  }
}

// Spans of every length at every offset, drawn in mixed, opaque and clear pixels: the page flatten, walking
// only the marked runs (found eight marks at a time, mixed blocks taken in pairs), gives the same pixels as
// flattening the whole rectangle.
TEST(RasterComposite, MarkedRunsFlattenLikeTheWholeRectangle) {
  const int w = 300, h = 6;
  const uint8_t paper[3] = {250, 120, 5};
  for (RasterPixelFormat format : {kBgr8, kRgb8, kMono8}) {
    Canvas marked(w, h, format, true, false, 0, 0), whole(w, h, format, true, false, 0, 0);
    std::vector<uint8_t> marks(static_cast<size_t>(h * RasterRenderer::DrawnBlocksPerRow(w)), 0);
    marked->SetDrawnBlocks(marks.data());
    for (Canvas* cv : {&marked, &whole}) {
      (*cv)->Clear(paper, 0);
      (*cv)->ClearModifiedRegion();
    }
    const int bpp = format == kMono8 ? 1 : 3;
    uint32_t seed = 7;
    auto next = [&seed](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % n;
    };
    for (int y = 0; y < h; ++y) {
      for (int x0 = static_cast<int>(next(20)); x0 < w; x0 += 1 + static_cast<int>(next(90))) {
        const int x1 = std::min(w - 1, x0 + static_cast<int>(next(y < 3 ? 12 : 140)));
        for (int x = x0; x <= x1; ++x) {
          const uint32_t kind = next(4);
          const uint8_t alpha = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(next(256));
          const uint8_t color = static_cast<uint8_t>(next(256));
          for (Canvas* cv : {&marked, &whole}) {
            std::memset(cv->bitmap->GetData() + y * cv->bitmap->GetRowSize() + x * bpp, color, bpp);
            cv->bitmap->GetAlphaPlane()[y * w + x] = alpha;
          }
        }
        marked->ExtendModifiedSpan(x0, x1, y);
        whole->ExtendModifiedSpan(x0, x1, y);
        x0 = x1;
      }
    }
    const std::array<int32_t, 4> r = marked.Region();
    marked->FlattenPage(paper, r[0], r[1], r[2], r[3]);
    whole->CompositeBackground(paper, r[0], r[1], r[2], r[3]);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int c = 0; c < bpp; ++c) {
          ASSERT_EQ(marked.At(x, y, c), whole.At(x, y, c)) << format << " " << x << "," << y;
        }
        ASSERT_EQ(marked.Alpha(x, y), 255);
      }
    }
  }
}

// A pixel written behind the region's back is what the page check exists to catch: it names the pixel.
TEST(RasterComposite, UnreportedPixelFailsThePageCheck) {
  const int w = 20, h = 2;
  const uint8_t paper[3] = {255, 255, 255};
  Canvas cv(w, h, kRgb8, true, false, 0, 0);
  std::vector<uint8_t> marks(static_cast<size_t>(h * RasterRenderer::DrawnBlocksPerRow(w)), 0);
  cv->SetDrawnBlocks(marks.data());
  cv->Clear(paper, 0);
  cv->ClearModifiedRegion();
  cv->ExtendModifiedSpan(2, 4, 0);
  cv.bitmap->GetAlphaPlane()[w + 17] = 255;  // a block of row 1 nobody reported
  int32_t badX = -1, badY = -1;
  EXPECT_FALSE(cv->UnmarkedBlocksAreClear(paper, 0, 0, w - 1, h - 1, &badX, &badY));
  EXPECT_EQ(badX, 17);
  EXPECT_EQ(badY, 1);
}

// Runs of unpainted group pixels of every length, some crossing eight-pixel boundaries, under a clip that
// cuts the row: each painted pixel inside the clip lands exactly, everything else stays as it was.
TEST(RasterComposite, UnpaintedRunsAndClipLeaveTheRightPixels) {
  const int w = 40;
  for (int offset : {0, 3}) {
    Canvas cv(w, 1, kRgb8, true, false, 77, 255);
    cv->GetClip()->ClipToRect(5, 0, 33, 1);
    RasterBitmap group(w + offset, 1, 1, kRgb8, true, true);
    std::memset(group.GetData(), 0, 3 * static_cast<size_t>(w + offset));
    std::memset(group.GetAlphaPlane(), 0, static_cast<size_t>(w + offset));
    // Gaps of 1 to 7 unpainted pixels between the painted columns.
    std::vector<bool> painted(w, false);
    for (int x : {0, 2, 5, 9, 14, 20, 27, 35, 39}) painted[x] = true;
    for (int x = 0; x < w; ++x) {
      if (!painted[x]) continue;
      group.GetAlphaPlane()[offset + x] = 255;
      group.GetData()[3 * (offset + x)] = static_cast<uint8_t>(100 + x);
    }
    cv->Composite(&group, offset, 0, 0, 0, w, 1, false, false);
    for (int x = 0; x < w; ++x) {
      const bool lands = painted[x] && x >= 5 && x < 33;
      EXPECT_EQ(cv.At(x, 0), lands ? 100 + x : 77) << x << " offset " << offset;
    }
    EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{5, 0, 27, 0}));
  }
}
