#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterEdgeScanner.h"
#include "engine/raster/RasterFont.h"
#include "engine/raster/RasterPipe.h"
#include "tests/engine/raster/RasterTestHelpers.h"

using rastertest::Canvas;
using rastertest::Rect;

namespace {

// A font that serves one 4 x 3 glyph (anti-aliased or 1-bit) for code 65, and records what it was asked.
constexpr double kIdentity[4] = {1, 0, 0, 1};

class FakeFont final : public RasterFont {
 public:
  explicit FakeFont(bool antiAliased, bool handOver = false)
      : RasterFont(nullptr, kIdentity, kIdentity, antiAliased), antiAliased_(antiAliased), handOver_(handOver) {
    SetGlyphBox(-1, -2, 3, 1);  // a small glyph: placed to a quarter pixel when anti-aliased
  }
  bool GetGlyph(int32_t code, int32_t xFraction, int32_t yFraction, RasterGlyphBitmap* out) override {
    lastX = xFraction;
    lastY = yFraction;
    if (code != 65) return false;
    out->x = 1;  // origin one pixel in from the left, on the bottom row
    out->y = 2;
    out->width = 4;
    out->height = 3;
    out->antiAliased = antiAliased_;
    static const uint8_t kCoverage[12] = {255, 0, 128, 255, 0, 255, 255, 0, 255, 255, 255, 64};
    static const uint8_t kBits[3] = {0xB0, 0x60, 0xF0};
    const uint8_t* src = antiAliased_ ? kCoverage : kBits;
    const size_t n = antiAliased_ ? 12 : 3;
    if (handOver_) {
      out->Own(CheckedAllocArrayOf<uint8_t>(static_cast<int64_t>(n)));
      std::memcpy(out->data, src, n);
    } else {
      std::memcpy(buffer_, src, n);
      out->data = buffer_;
    }
    return true;
  }
  int32_t lastX = -1, lastY = -1;

 private:
  bool antiAliased_, handOver_;
  uint8_t buffer_[12];
};

}  // namespace

TEST(RasterFill, EmptyPathAndPathOutsideTheClip) {
  Canvas cv(20, 20, kRgb8, true, true);
  const std::vector<uint8_t> before = cv.Bytes();
  RasterPath empty;
  EXPECT_EQ(cv->Fill(&empty, false), kRasterEmptyPath);
  RasterPath far;
  Rect(&far, 5000, 5000, 5010, 5010);
  cv->lastClipResult = kClipAllInside;
  EXPECT_EQ(cv->Fill(&far, false), kRasterOk);
  EXPECT_EQ(cv->GetLastClipResult(), kClipAllOutside);
  EXPECT_EQ(cv.Bytes(), before);
}

// One pixel with half of its 16 samples covered gets the gamma table's entry 8 as its shape. A sample
// counts when the shape touches it, edges included: 10..10.4 touches sample columns 40 and 41 of the four
// in pixel 10, and 10..10.9 all four sample rows.
TEST(RasterFill, HalfCoveredPixelGetsGammaEntryEight) {
  Canvas cv(20, 20, kMono8, true, true, 255, 0);
  RasterPath path;
  Rect(&path, 10, 10, 10.4, 10.9);
  ASSERT_EQ(cv->Fill(&path, false), kRasterOk);
  EXPECT_EQ(cv->GetAntiAliasGamma()[8], 90);
  EXPECT_EQ(cv.Alpha(10, 10), 90);
  EXPECT_EQ(cv.At(10, 10), 0);  // black over transparent keeps its colour
  EXPECT_EQ(cv.Alpha(11, 10), 0);
  EXPECT_EQ(cv.Alpha(9, 10), 0);
  EXPECT_EQ(cv.Alpha(10, 11), 0);
  EXPECT_EQ(cv->GetLastClipResult(), kClipAllInside);
  EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{10, 10, 10, 10}));
}

TEST(RasterFill, StrokeAdjustSnapsAFractionalRectangleToWholePixels) {
  for (bool adjust : {true, false}) {
    SCOPED_TRACE(adjust);
    Canvas cv(32, 32, kMono8, true, true, 255, 0);
    cv->SetStrokeAdjust(adjust);
    RasterPath path;
    path.MoveTo(10.3, 10.3);
    path.LineTo(20.6, 10.3);
    path.LineTo(20.6, 20.6);
    path.LineTo(10.3, 20.6);
    ASSERT_EQ(cv->Fill(&path, false), kRasterOk);
    int partial = 0, full = 0;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const uint8_t a = cv.Alpha(x, y);
        partial += a != 0 && a != 255;
        full += a == 255;
      }
    }
    if (adjust) {
      EXPECT_EQ(path.GetCount(), 5);  // the caller's path gained its closing point
      EXPECT_EQ(path.GetHintCount(), 2);
      EXPECT_EQ(partial, 0);
      // Snapped to 10 .. 21 - 0.01: the pixels 10..20 both ways, all fully covered.
      EXPECT_EQ(full, 11 * 11);
      EXPECT_EQ(cv.Alpha(10, 10), 255);
      EXPECT_EQ(cv.Alpha(20, 20), 255);
      EXPECT_EQ(cv.Alpha(21, 20), 0);
    } else {
      EXPECT_EQ(path.GetCount(), 4);
      EXPECT_EQ(path.GetHintCount(), 0);
      EXPECT_GT(partial, 0);
    }
  }
}

TEST(RasterFill, NonzeroAndEvenOdd) {
  for (bool evenOdd : {false, true}) {
    Canvas cv(20, 20, kMono8, false, false);
    RasterPath path;
    Rect(&path, 2, 2, 18, 18);
    Rect(&path, 6, 6, 14, 14);  // same direction: nonzero fills it, even-odd leaves a hole
    cv->Fill(&path, evenOdd);
    EXPECT_EQ(cv.At(10, 10), evenOdd ? 255 : 0);
    EXPECT_EQ(cv.At(3, 3), 0);
    EXPECT_EQ(cv.At(1, 1), 255);
  }
}

// Whatever the clip, the pixels drawn are exactly those of the unclipped fill that the clip contains.
TEST(RasterFill, ClipPathsAtEveryLevel) {
  for (bool aa : {false, true}) {
    SCOPED_TRACE(aa);
    Canvas plain(40, 40, kMono8, true, aa, 255, 0), clipped(40, 40, kMono8, true, aa, 255, 0);
    RasterPath shape;
    rastertest::Polygon(&shape, {3.3, 2.1, 37.5, 8.7, 20.2, 38.9});
    RasterPath clip;
    Rect(&clip, 0, 0, 24, 40);
    Rect(&clip, 24, 0, 40, 20);  // an L shape: not a rectangle, so a clip path
    plain->Fill(&shape, false);
    clipped->ClipToPath(clip, false);
    ASSERT_EQ(clipped->GetClip()->GetPathCount(), 1);
    clipped->Fill(&shape, false);
    EXPECT_EQ(clipped->GetLastClipResult(), kClipPartial);
    int drawn = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) {
        // The clip's own boundary pixels (columns 24, 25 below row 20, rows 20, 21 right of column 24) are
        // partly covered by it and left out of the comparison.
        if (x < 24 || y < 20) {
          EXPECT_EQ(clipped.Alpha(x, y), plain.Alpha(x, y)) << x << "," << y;
        } else if (x > 25 && y > 21) {
          EXPECT_EQ(clipped.Alpha(x, y), 0) << x << "," << y;
        }
        drawn += clipped.Alpha(x, y) != 0;
      }
    }
    EXPECT_GT(drawn, 200);
  }
}

// The span writer and the solid runs of coverage rows give the same bytes as the general step everywhere.
TEST(RasterFill, FastPathsGiveTheBytesOfTheGeneralStep) {
  const uint8_t color[3] = {200, 60, 10};
  for (RasterPixelFormat format : {kMono1, kMono8, kRgb8, kBgr8}) {
    for (bool alpha : {false, true}) {
      for (bool aa : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << format << " alpha " << alpha << " aa " << aa);
        // The 1-bit coverage step rounds (Div255) where the general step truncates, so partly covered
        // pixels may legitimately differ there.
        if (format == kMono1 && aa && !alpha) continue;
        Canvas fast(45, 30, format, alpha, aa, 100, 30), slow(45, 30, format, alpha, aa, 100, 30);
        fast->SetFillPattern(rastertest::Solid(color[0], color[1], color[2]));
        slow->SetFillPattern(std::make_unique<rastertest::PositionalColor>(color));
        for (Canvas* cv : {&fast, &slow}) {
          RasterPath path;
          rastertest::Polygon(&path, {-5.2, 3.7, 50.1, 1.2, 30.6, 28.3, 2.9, 20.4});
          (*cv)->Fill(&path, false);
          RasterPath clip;
          rastertest::Polygon(&clip, {0, 0, 45, 0, 0, 30});
          (*cv)->ClipToPath(clip, false);
          RasterPath second;
          Rect(&second, 1.5, 1.5, 43.5, 28.5);
          (*cv)->Fill(&second, false);
        }
        EXPECT_EQ(fast.Bytes(), slow.Bytes());
      }
    }
  }
}

// Rows wide enough to hold whole 16-pixel words of every kind: full runs, empty gaps (between shapes and in
// an even-odd hole), slanted edges and rows that start and end on odd and even columns. Every pixel's alpha
// over clear paper is the gamma entry of its own samples, counted from the scanner's rows directly, for
// the solid source and for one asked per pixel, opaque and half transparent.
TEST(RasterFill, WideCoverageRowsTakeEveryPixelFromItsSamples) {
  const int32_t w = 213, h = 12;
  RasterPath path;
  rastertest::Polygon(&path, {3.3, 0.2, 90.6, 0.7, 90.6, 11.5, 3.3, 11.1});
  rastertest::Polygon(&path, {40.1, 2.2, 70.9, 2.2, 70.9, 9.6, 40.1, 9.6});  // the hole
  rastertest::Polygon(&path, {121.4, 0.5, 250.0, 4.1, 118.2, 11.9});
  RasterEdgeList list(path, rastertest::kIdentity, 1.0, true);
  list.ScaleForAntiAlias();
  list.Sort();
  RasterEdgeScanner scanner(&list, true, 0, 4 * h - 1);
  RasterBitmap buffer(4 * w, 4, 1, kMono1, false, true);
  std::vector<int32_t> samples(static_cast<size_t>(w) * h, 0);
  for (int32_t y = 0; y < h; ++y) {
    int32_t x0, x1;
    scanner.RenderAntiAliasRows(&buffer, &x0, &x1, y);
    for (int32_t x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
      samples[static_cast<size_t>(y) * w + x] = rastertest::Coverage(buffer, x);
    }
  }
  const uint8_t color[3] = {0, 0, 0};
  for (bool positional : {false, true}) {
    for (double alpha : {1.0, 0.5}) {
      SCOPED_TRACE(testing::Message() << "positional " << positional << " alpha " << alpha);
      Canvas cv(w, h, kRgb8, true, true, 255, 0);
      if (positional) cv->SetFillPattern(std::make_unique<rastertest::PositionalColor>(color));
      cv->SetFillAlpha(alpha);
      ASSERT_EQ(cv->Fill(&path, true), kRasterOk);
      const uint8_t* gamma = cv->GetAntiAliasGamma();
      const int32_t input = RasterAlphaByte(alpha);
      int32_t full = 0, partial = 0, mismatches = 0;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const int32_t t = samples[static_cast<size_t>(y) * w + x];
          full += t == 16;
          partial += t > 0 && t < 16;
          const int32_t expected = Div255(gamma[t] * input);
          if (cv.Alpha(x, y) != expected && ++mismatches < 5) {
            ADD_FAILURE() << x << "," << y << ": " << int{cv.Alpha(x, y)} << " not " << expected;
          }
        }
      }
      EXPECT_EQ(mismatches, 0);
      EXPECT_GT(full, 1000);
      EXPECT_GT(partial, 100);
    }
  }
}

// A half transparent fill over a destination of clear, opaque and partly covered pixels, with transfer
// tables: the full runs (taken through a table of results over opaque pixels) and the edges give the bytes
// of the general step, in every byte format.
TEST(RasterFill, TranslucentFillsOverAnyDestinationMatchTheGeneralStep) {
  const uint8_t color[3] = {200, 60, 10};
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i / 2);
  for (RasterPixelFormat format : {kMono8, kRgb8, kBgr8}) {
    SCOPED_TRACE(testing::Message() << "format " << format);
    const int32_t w = 150, h = 9;
    Canvas fast(w, h, format, true, true), slow(w, h, format, true, true);
    fast->SetFillPattern(rastertest::Solid(color[0], color[1], color[2]));
    slow->SetFillPattern(std::make_unique<rastertest::PositionalColor>(color));
    for (Canvas* cv : {&fast, &slow}) {
      RasterBitmap* bm = cv->bitmap.get();
      std::mt19937 fill(5);
      for (int64_t i = 0; i < static_cast<int64_t>(bm->GetRowBytes()) * h; ++i) {
        bm->GetRowsBase()[i] = static_cast<uint8_t>(fill());
      }
      for (int32_t i = 0; i < w * h; ++i) {
        // Stretches of opaque pixels, with clear and partly covered ones between.
        bm->GetAlphaPlane()[i] = static_cast<uint8_t>(i % 37 < 30 ? 255 : i % 37 < 34 ? 0 : fill());
      }
      (*cv)->SetTransfer(table, table, table, table);
      for (double alpha : {0.6, 0.2}) {
        (*cv)->SetFillAlpha(alpha);
        RasterPath path;
        rastertest::Polygon(&path, {2.6, 0.3, 140.2, 1.7, 147.9, 8.8, 5.1, 8.2});
        ASSERT_EQ((*cv)->Fill(&path, false), kRasterOk);
      }
    }
    EXPECT_EQ(fast.Bytes(), slow.Bytes());
  }
}

// Random polygons, some partly off the page, under a clip rectangle with fractional edges: every byte of
// the fast paths matches the general step.
TEST(RasterFill, FastPathsMatchOnRandomPolygons) {
  uint32_t seed = 12345;
  auto next = [&seed](double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * ((seed >> 8) & 0xFFFF) / 65535.0;
  };
  const uint8_t color[3] = {17, 230, 99};
  for (RasterPixelFormat format : {kMono8, kRgb8, kBgr8}) {
    Canvas fast(61, 41, format, true, true, 180, 70), slow(61, 41, format, true, true, 180, 70);
    fast->SetFillPattern(rastertest::Solid(color[0], color[1], color[2]));
    slow->SetFillPattern(std::make_unique<rastertest::PositionalColor>(color));
    const double cx0 = next(-2, 10), cy0 = next(-2, 10), cx1 = next(45, 70), cy1 = next(30, 50);
    for (Canvas* cv : {&fast, &slow}) (*cv)->GetClip()->ClipToRect(cx0, cy0, cx1, cy1);
    for (int i = 0; i < 25; ++i) {
      double xy[12];
      for (int k = 0; k < 12; k += 2) {
        xy[k] = next(-10, 70);
        xy[k + 1] = next(-10, 50);
      }
      const bool evenOdd = i & 1;
      for (Canvas* cv : {&fast, &slow}) {
        RasterPath path;
        rastertest::Polygon(&path, {xy[0], xy[1], xy[2], xy[3], xy[4], xy[5], xy[6], xy[7], xy[8], xy[9], xy[10], xy[11]});
        (*cv)->Fill(&path, evenOdd);
      }
    }
    EXPECT_EQ(fast.Bytes(), slow.Bytes()) << "format " << format;
  }
}

// Hostile coordinates: huge, infinite and NaN points and transforms draw what they can and stay in bounds.
TEST(RasterFill, ExtremeCoordinates) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (bool aa : {false, true}) {
    Canvas cv(30, 20, kBgr8, true, aa, 255, 0);
    RasterPath huge;
    Rect(&huge, -1e300, -1e300, 1e300, 1e300);
    EXPECT_EQ(cv->Fill(&huge, false), kRasterOk);
    EXPECT_EQ(cv.Alpha(0, 0), 255);
    EXPECT_EQ(cv.Alpha(29, 19), 255);
    EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{0, 0, 29, 19}));
    for (double v : {inf, -inf, nan, 1e15, -3e9}) {
      RasterPath p;
      rastertest::Polygon(&p, {v, 0, 10, v, 5, 15, v, v});
      EXPECT_EQ(cv->Fill(&p, true), kRasterOk);
      const double m[6] = {v, 0, 0, 1, 0, v};
      cv->SaveState();
      cv->SetTransform(m);
      RasterPath r;
      Rect(&r, 0, 0, 10, 10);
      EXPECT_EQ(cv->Fill(&r, false), kRasterOk);
      cv->RestoreState();
    }
  }
}

// A curve far outside the clip rectangle is entered as its chord: the pixels match those of the same path cut
// into lines first, curves to the left still count for the winding of the rows they cross, and a huge curve
// off the page costs one edge rather than a thousand (a stroke with round joins at a huge scale had millions).
TEST(RasterFill, CurvesOutsideTheClipFillAsTheirFlattenedForm) {
  struct Case {
    const char* name;
    double x0, y0, c1x, c1y, c2x, c2y, x1, y1;  // a curve from (x0, y0) that the path closes through (12, 10)
  };
  const Case cases[] = {
      {"left, crossing every row", -40, -30, -400, 5, -90, 25, -50, 60},
      {"left, folding back", -30, 2, -300, 40, -200, -50, -35, 18},
      {"right", 60, -10, 400, 5, 90, 25, 50, 40},
      {"above", -10, -30, 5, -300, 25, -90, 40, -40},
      {"below", -10, 50, 5, 300, 25, 90, 40, 45},
      {"through the page", -30, 2, 60, 40, -20, -50, 45, 18},
  };
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  for (const Case& c : cases) {
    for (bool aa : {false, true}) {
      for (bool evenOdd : {false, true}) {
        RasterPath path;
        path.MoveTo(c.x0, c.y0);
        path.CurveTo(c.c1x, c.c1y, c.c2x, c.c2y, c.x1, c.y1);
        path.LineTo(12, 10);
        path.Close(false);
        std::unique_ptr<RasterPath> lines = RasterPath::FlattenToLines(path, identity, 1.0);
        Canvas curved(30, 20, kRgb8, false, aa), flattened(30, 20, kRgb8, false, aa);
        const uint8_t black[3] = {0, 0, 0};
        curved->SetFillPattern(std::make_unique<RasterSolidColor>(black));
        flattened->SetFillPattern(std::make_unique<RasterSolidColor>(black));
        curved->Fill(&path, evenOdd);
        flattened->Fill(lines.get(), evenOdd);
        EXPECT_EQ(curved.Bytes(), flattened.Bytes()) << c.name << (aa ? ", anti-aliased" : "") << ", even-odd "
                                                     << evenOdd;
        EXPECT_EQ(curved.Region(), flattened.Region()) << c.name;
      }
    }
  }

  // The curve's subpath reaches the box through a line and its closing edge: the curve is one edge.
  RasterPath far;
  far.MoveTo(-1e9, 0);
  far.CurveTo(-3e9, 1e9, -2e9, -1e9, -1e9, 20);
  far.LineTo(10, 10);
  far.Close(false);
  const RasterEdgeBox box{0, 0, 29, 19};
  EXPECT_EQ(RasterEdgeList(far, identity, 1.0, true, &box).GetCount(), 3);
  EXPECT_GT(RasterEdgeList(far, identity, 1.0, true).GetCount(), 100);
}

// Fills of many subpaths cut at a clip draw the pixels of the same fills drawn whole: loops outside the clip
// are left out, and a loop covering the clip decides alone only when every loop reaching it is convex and
// turns the same way (a reversed square inside a covering one keeps its hole under nonzero, a concave
// loop keeps its notch, and even-odd keeps every overlap); edges beside the clip wind its rows as before,
// however many overlap there.
TEST(RasterFill, SubpathsCutAtTheClipDrawTheSamePixels) {
  const auto square = [](RasterPath* p, double x0, double y0, double x1, double y1, bool reversed) {
    if (reversed) {
      rastertest::Polygon(p, {x0, y0, x0, y1, x1, y1, x1, y0});
    } else {
      rastertest::Polygon(p, {x0, y0, x1, y0, x1, y1, x0, y1});
    }
  };
  const auto circle = rastertest::Circle;
  struct Case {
    const char* name;
    std::function<void(RasterPath*)> build;
  };
  const Case cases[] = {
      {"covering square, same turns",
       [&](RasterPath* p) {
         square(p, 10, 10, 150, 130, false);
         square(p, 60, 50, 100, 90, false);
         circle(p, 130, 30, 15);
       }},
      {"covering square, reversed hole",
       [&](RasterPath* p) {
         square(p, 10, 10, 150, 130, false);
         square(p, 66, 58, 90, 72, true);
         circle(p, 20, 120, 8);
       }},
      {"covering circle, concave notch",
       [&](RasterPath* p) {
         circle(p, 80, 70, 65);
         rastertest::Polygon(p, {60, 55, 100, 55, 80, 68, 100, 85, 60, 85});
       }},
      {"bands across, wound both ways",
       [&](RasterPath* p) {
         for (int i = 0; i < 8; ++i) square(p, 2 + i, 20 + 6 * i, 158 - i, 100 - 5 * i, i % 3 == 2);
         square(p, 72, 61, 76, 69, true);
         square(p, 64, 50, 88, 90, true);
       }},
      {"overlapping circles", [&](RasterPath* p) {
         circle(p, 60, 60, 45);
         circle(p, 95, 75, 50);
         circle(p, 140, 20, 12);
         square(p, 5, 110, 40, 135, true);
       }}};
  const int clips[][4] = {{70, 60, 78, 66}, {0, 0, 40, 140}, {120, 0, 160, 140}, {60, 62, 100, 70}, {2, 100, 45, 138}};
  for (const Case& c : cases) {
    RasterPath path;
    c.build(&path);
    for (bool aa : {true, false}) {
      for (bool evenOdd : {false, true}) {
        Canvas whole(160, 140, kRgb8, false, aa);
        whole->SetFillPattern(rastertest::Solid(0, 0, 0));
        ASSERT_EQ(whole->Fill(&path, evenOdd), kRasterOk);
        for (const auto& r : clips) {
          Canvas cut(160, 140, kRgb8, false, aa);
          cut->SetFillPattern(rastertest::Solid(0, 0, 0));
          cut->GetClip()->ClipToRect(r[0], r[1], r[2], r[3]);
          ASSERT_EQ(cut->Fill(&path, evenOdd), kRasterOk);
          int32_t differ = 0;
          for (int y = 0; y < 140; ++y) {
            for (int x = 0; x < 160; ++x) {
              const bool inside = x >= r[0] && x < r[2] && y >= r[1] && y < r[3];
              differ += cut.At(x, y) != (inside ? whole.At(x, y) : 255);
            }
          }
          EXPECT_EQ(differ, 0) << c.name << " clip " << r[0] << "," << r[1] << (aa ? " anti-aliased" : "")
                               << (evenOdd ? " even-odd" : "");
        }
      }
    }
  }
}

TEST(RasterFill, GlyphsAntiAliasedAndOneBit) {
  for (bool aa : {true, false}) {
    SCOPED_TRACE(aa);
    Canvas cv(20, 20, kMono8, true, false, 255, 0);
    FakeFont font(aa);
    EXPECT_EQ(cv->FillCharacter(10.3, 10.4, 66, &font), kRasterNoGlyph);
    EXPECT_EQ(cv.CountInked(255), 0);
    EXPECT_EQ(cv->FillCharacter(10.3, 10.4, 65, &font), kRasterOk);
    // Anti-aliased: x = 10 plus one quarter pixel; one-bit glyphs go to the nearest pixel, 10. Vertically
    // glyphs always go to the nearest pixel, never a fraction: 10.4 -> 10.
    EXPECT_EQ(font.lastX, aa ? 1 : 0);
    EXPECT_EQ(font.lastY, 0);
    EXPECT_EQ(cv->GetLastClipResult(), kClipAllInside);
    // Origin pixel (10, 10); the bitmap's top-left lands at (9, 8).
    const uint8_t expectAa[12] = {255, 0, 128, 255, 0, 255, 255, 0, 255, 255, 255, 64};
    const uint8_t expectBits[12] = {255, 0, 255, 255, 0, 255, 255, 0, 255, 255, 255, 255};
    const uint8_t* expect = aa ? expectAa : expectBits;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) EXPECT_EQ(cv.Alpha(9 + c, 8 + r), expect[r * 4 + c]) << r << "," << c;
    }
    EXPECT_EQ(cv.Alpha(8, 8), 0);
    EXPECT_EQ(cv.Alpha(13, 8), 0);
    EXPECT_EQ(cv.Alpha(9, 11), 0);
    EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{9, 8, 12, 10}));
  }
}

// A glyph origin between pixels goes to the nearest one vertically (and horizontally where no quarter-pixel
// fraction places it), so text sits on the baseline graphics at the same coordinates use.
TEST(RasterFill, GlyphOriginsGoToTheNearestPixel) {
  struct Case {
    bool aa;
    double x, y;
    int32_t left, top, fraction;  // bitmap's top-left pixel, x fraction asked for
  };
  for (const Case& c : {Case{true, 10.3, 10.6, 9, 9, 1}, Case{true, 10.9, 10.49, 9, 8, 3},
                        Case{false, 10.6, 10.6, 10, 9, 0}, Case{false, 10.4, 9.5, 9, 8, 0}}) {
    SCOPED_TRACE(testing::Message() << c.aa << " " << c.x << "," << c.y);
    Canvas cv(20, 20, kMono8, true, false, 255, 0);
    FakeFont font(c.aa);
    ASSERT_EQ(cv->FillCharacter(c.x, c.y, 65, &font), kRasterOk);
    EXPECT_EQ(font.lastX, c.fraction);
    EXPECT_EQ(font.lastY, 0);
    EXPECT_EQ(cv.Region(), (std::array<int32_t, 4>{c.left, c.top, c.left + 3, c.top + 2}));
  }
}

TEST(RasterFill, GlyphHalfOutsideTheClipDrawsOnlyItsInsidePixels) {
  Canvas cv(20, 20, kMono8, true, false, 255, 0);
  cv->GetClip()->ClipToRect(0, 0, 11, 20);  // columns 0..10
  FakeFont font(true, true);                // hands its data over: ASan reports it unless freed
  ASSERT_EQ(cv->FillCharacter(10, 10, 65, &font), kRasterOk);
  EXPECT_EQ(cv->GetLastClipResult(), kClipPartial);
  EXPECT_EQ(cv.Alpha(9, 8), 255);
  EXPECT_EQ(cv.Alpha(10, 9), 255);
  EXPECT_EQ(cv.Alpha(11, 8), 0);
  EXPECT_EQ(cv.Alpha(12, 10), 0);
  // Wholly outside.
  ASSERT_EQ(cv->FillCharacter(15, 10, 65, &font), kRasterOk);
  EXPECT_EQ(cv->GetLastClipResult(), kClipAllOutside);
  // Glyphs far beyond the integer range of the page, and through a degenerate transform.
  RasterGlyphBitmap far;
  uint8_t data[4] = {255, 255, 255, 255};
  far.x = std::numeric_limits<int32_t>::min();
  far.y = std::numeric_limits<int32_t>::max();
  far.width = 2;
  far.height = 2;
  far.antiAliased = true;
  far.data = data;
  EXPECT_EQ(cv->FillGlyph(1e300, -1e300, &far), kRasterOk);
  EXPECT_EQ(cv->FillGlyphAtPixel(std::numeric_limits<int32_t>::max(), 0, far), kRasterOk);
  EXPECT_EQ(cv->GetLastClipResult(), kClipAllOutside);
  const double nanM[6] = {std::nan(""), 0, 0, 1, 0, 0};
  cv->SetTransform(nanM);
  EXPECT_EQ(cv->FillCharacter(1, 1, 65, &font), kRasterOk);
  EXPECT_EQ(cv.Alpha(0, 0), 0);
}

TEST(RasterFill, FillGlyphPutsTheOriginAtTheTransformedPoint) {
  Canvas cv(20, 20, kMono8, true, false, 255, 0);
  const double m[6] = {2, 0, 0, -2, 0, 20};  // y up, scale 2
  cv->SetTransform(m);
  uint8_t data[1] = {0x80};
  RasterGlyphBitmap glyph;
  glyph.width = 1;
  glyph.height = 1;
  glyph.data = data;
  // (6.4, 10.2) and (6.6, 9.8): each goes to the nearest pixel corner, (6, 10) and (7, 10).
  EXPECT_EQ(cv->FillGlyph(3.2, 4.9, &glyph), kRasterOk);
  EXPECT_EQ(cv.Alpha(6, 10), 255);
  EXPECT_EQ(cv->FillGlyph(3.3, 5.1, &glyph), kRasterOk);
  EXPECT_EQ(cv.Alpha(7, 10), 255);
  EXPECT_EQ(cv.CountInked(255), 2);
}

// Whatever is drawn, nothing lands outside the clip rectangle: spans, coverage rows, hairline runs and glyph
// rows are all cut to it, also where rounding puts a span end one pixel past the box that was tested.
TEST(RasterFill, NothingLandsOutsideTheClipRectangle) {
  uint32_t seed = 99;
  auto next = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * ((seed >> 8) & 0xFFFF) / 65535.0;
  };
  for (bool aa : {false, true}) {
    Canvas cv(40, 30, kBgr8, true, aa, 255, 0);
    cv->GetClip()->ClipToRect(5.5, 4.25, 30.75, 20.5);  // pixels 5..30 by 4..20
    uint8_t bits[14];  // 7 rows of 2 bytes
    std::memset(bits, 0xFF, sizeof bits);
    RasterGlyphBitmap glyph;
    glyph.width = 9;
    glyph.height = 7;
    glyph.data = bits;
    for (int i = 0; i < 60; ++i) {
      RasterPath p;
      rastertest::Polygon(&p, {next(-5, 45), next(-5, 35), next(-5, 45), next(-5, 35), next(-5, 45), next(-5, 35)});
      cv->SetLineWidth(i % 3 == 0 ? 0 : next(0.1, 6));
      cv->SetStrokeAdjust(i & 1);
      if (i & 2) {
        cv->Fill(&p, i & 4);
      } else {
        cv->Stroke(p);
      }
      cv->FillGlyph(next(-5, 45), next(-5, 35), &glyph);
    }
    int inked = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        const bool inside = x >= 5 && x <= 30 && y >= 4 && y <= 20;
        if (!inside) {
          ASSERT_EQ(cv.Alpha(x, y), 0) << x << "," << y << " aa " << aa;
        }
        inked += cv.Alpha(x, y) != 0;
      }
    }
    EXPECT_GT(inked, 300);
    const std::array<int32_t, 4> r = cv.Region();
    EXPECT_GE(r[0], 5);
    EXPECT_GE(r[1], 4);
    EXPECT_LE(r[2], 30);
    EXPECT_LE(r[3], 20);
  }
}
