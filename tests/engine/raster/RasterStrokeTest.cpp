#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "engine/raster/RasterEdgeList.h"
#include "engine/raster/RasterEdgeScanner.h"
#include "support/TestSupport.h"
#include "tests/engine/raster/RasterTestHelpers.h"

using rastertest::Canvas;

namespace {

std::vector<RasterPoint> Points(const RasterPath& p) {
  return std::vector<RasterPoint>(p.GetPoints(), p.GetPoints() + p.GetCount());
}

int32_t Subpaths(const RasterPath& p) {
  int32_t n = 0;
  for (int32_t i = 0; i < p.GetCount(); ++i) n += (p.GetFlags()[i] & kPathFirst) != 0;
  return n;
}

void Bounds(const RasterPath& p, double* x0, double* y0, double* x1, double* y1) {
  *x0 = *y0 = 1e300;
  *x1 = *y1 = -1e300;
  for (const RasterPoint& q : Points(p)) {
    *x0 = std::min(*x0, q.x);
    *y0 = std::min(*y0, q.y);
    *x1 = std::max(*x1, q.x);
    *y1 = std::max(*y1, q.y);
  }
}

// The path (x0, y0) -> (x1, y1) -> ... as an open polyline.
void Polyline(RasterPath* p, std::initializer_list<double> xy) {
  const double* v = xy.begin();
  p->MoveTo(v[0], v[1]);
  for (size_t i = 2; i + 1 < xy.size(); i += 2) p->LineTo(v[i], v[i + 1]);
}

// A spiral of `segments` lines about (cx, cy), `turns` times round from radius r0 out to r1.
void Spiral(RasterPath* p, int32_t segments, double turns, double cx, double cy, double r0, double r1) {
  for (int32_t i = 0; i <= segments; ++i) {
    const double t = static_cast<double>(i) / segments, a = 2 * std::numbers::pi * turns * t, r = r0 + (r1 - r0) * t;
    if (i == 0) {
      p->MoveTo(cx + r * std::cos(a), cy + r * std::sin(a));
    } else {
      p->LineTo(cx + r * std::cos(a), cy + r * std::sin(a));
    }
  }
}

// Black, asked for per pixel: at each row it colours it notes the most the heap has held, the peak while a
// fill or stroke draws (when everything it built is still held).
class HeapWatchingBlack final : public RasterPattern {
 public:
  explicit HeapWatchingBlack(size_t* peak) : peak_(peak) {}
  std::unique_ptr<RasterPattern> Copy() const override { return std::make_unique<HeapWatchingBlack>(peak_); }
  void GetColor(int32_t, int32_t y, uint8_t* out) const override {
    Note(y);
    out[0] = out[1] = out[2] = 0;
  }
  void GetColorRun(int32_t, int32_t y, int32_t count, uint8_t* out) const override {
    Note(y);
    std::memset(out, 0, 3 * static_cast<size_t>(count));
  }
  bool IsStatic() const override { return false; }

 private:
  void Note(int32_t y) const {
    if (y == row_) return;
    row_ = y;
    *peak_ = std::max(*peak_, testsupport::HeapInUse());
  }
  size_t* peak_;
  mutable int32_t row_ = std::numeric_limits<int32_t>::min();
};

}  // namespace

TEST(RasterStrokeOutline, ButtSegmentIsAClosedRectangle) {
  for (bool adjust : {false, true}) {
    Canvas cv(4, 4, kMono8, false, false);
    cv->SetStrokeAdjust(adjust);
    RasterPath line;
    Polyline(&line, {0, 0, 10, 0});
    std::unique_ptr<RasterPath> out = cv->BuildStrokeOutline(line, 2, false);
    const std::vector<RasterPoint> pts = Points(*out);
    ASSERT_EQ(pts.size(), 5u);
    const double expect[5][2] = {{0, 1}, {0, -1}, {10, -1}, {10, 1}, {0, 1}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(pts[i].x, expect[i][0]) << i;
      EXPECT_EQ(pts[i].y, expect[i][1]) << i;
    }
    EXPECT_TRUE(out->GetFlags()[4] & kPathClosed);
    EXPECT_EQ(out->GetHintCount(), adjust ? 3 : 0);
  }
}

TEST(RasterStrokeOutline, CapsExtendTheEnds) {
  struct Case {
    int cap;
    int points;
    double xMin, xMax;
  };
  for (const Case& c : {Case{0, 5, 0, 10}, Case{1, 15, -1, 11}, Case{2, 8, -1, 11}}) {
    Canvas cv(4, 4, kMono8, false, false);
    cv->SetLineCap(c.cap);
    RasterPath line;
    Polyline(&line, {0, 0, 10, 0});
    std::unique_ptr<RasterPath> out = cv->BuildStrokeOutline(line, 2, false);
    EXPECT_EQ(out->GetCount(), c.points) << c.cap;
    double x0, y0, x1, y1;
    Bounds(*out, &x0, &y0, &x1, &y1);
    EXPECT_DOUBLE_EQ(x0, c.xMin) << c.cap;
    EXPECT_DOUBLE_EQ(x1, c.xMax) << c.cap;
    EXPECT_DOUBLE_EQ(y0, -1);
    EXPECT_DOUBLE_EQ(y1, 1);
  }
}

TEST(RasterStrokeOutline, MiterPointOnlyWithinTheLimit) {
  // A right angle: sqrt(miter) = sqrt(2).
  struct Case {
    int join;
    double limit;
    bool miterPoint;
  };
  const double root2 = std::sqrt(2.0);
  for (const Case& c : {Case{0, 10, true}, Case{0, root2, true}, Case{0, 1.414, false}, Case{0, 1.2, false},
                        Case{2, 10, false}}) {
    SCOPED_TRACE(testing::Message() << "join " << c.join << " limit " << c.limit);
    Canvas cv(4, 4, kMono8, false, false);
    cv->SetLineJoin(c.join);
    cv->SetMiterLimit(c.limit);
    RasterPath corner;
    Polyline(&corner, {0, 0, 10, 0, 10, 10});
    std::unique_ptr<RasterPath> out = cv->BuildStrokeOutline(corner, 2, false);
    EXPECT_EQ(Subpaths(*out), 3);  // two segments and one join
    bool found = false;
    for (const RasterPoint& p : Points(*out)) found |= p.x == 11 && p.y == -1;
    EXPECT_EQ(found, c.miterPoint);
  }
  // Round join: a circle around the corner instead.
  Canvas cv(4, 4, kMono8, false, false);
  cv->SetLineJoin(1);
  RasterPath corner;
    Polyline(&corner, {0, 0, 10, 0, 10, 10});
  std::unique_ptr<RasterPath> out = cv->BuildStrokeOutline(corner, 2, false);
  EXPECT_EQ(Subpaths(*out), 3);
  EXPECT_EQ(out->GetCount(), 5 + 13 + 5);
}

TEST(RasterStrokeOutline, AlmostReversedSegmentsNeverGetAMiterPoint) {
  Canvas cv(4, 4, kMono8, false, false);
  cv->SetMiterLimit(1e9);
  RasterPath back;
    Polyline(&back, {0, 0, 10, 0, 0, 0.0001});
  std::unique_ptr<RasterPath> out = cv->BuildStrokeOutline(back, 2, false);
  double x0, y0, x1, y1;
  Bounds(*out, &x0, &y0, &x1, &y1);
  EXPECT_LE(x1, 11);  // no spike running off to the right
}

TEST(RasterStrokeOutline, LonePointsAndClosedSubpaths) {
  Canvas cv(4, 4, kMono8, false, false);
  RasterPath dot;
  dot.MoveTo(5, 5);
  dot.LineTo(5, 5);  // a repeated point: one distinct point
  EXPECT_EQ(cv->BuildStrokeOutline(dot, 4, false)->GetCount(), 0);
  cv->SetLineCap(1);
  std::unique_ptr<RasterPath> circle = cv->BuildStrokeOutline(dot, 4, false);
  EXPECT_EQ(circle->GetCount(), 13);
  double x0, y0, x1, y1;
  Bounds(*circle, &x0, &y0, &x1, &y1);
  EXPECT_DOUBLE_EQ(x0, 3);
  EXPECT_DOUBLE_EQ(x1, 7);
  EXPECT_DOUBLE_EQ(y0, 3);
  EXPECT_DOUBLE_EQ(y1, 7);

  // A closed square: a join at every corner, the start included, and no caps even with round caps set.
  RasterPath square;
  rastertest::Rect(&square, 0, 0, 10, 10);
  std::unique_ptr<RasterPath> out = cv->BuildStrokeOutline(square, 2, false);
  EXPECT_EQ(Subpaths(*out), 8);
  EXPECT_EQ(out->GetCount(), 4 * 5 + 4 * 5);
  Bounds(*out, &x0, &y0, &x1, &y1);
  EXPECT_DOUBLE_EQ(x0, -1);
  EXPECT_DOUBLE_EQ(y1, 11);
}

// With stroke adjust a line of width 1 at x = 10.4 snaps to exactly pixel column 10.
TEST(RasterStroke, StrokeAdjustedLineIsOneColumn) {
  for (bool aa : {true, false}) {
    Canvas cv(24, 24, kMono8, true, aa, 255, 0);
    cv->SetStrokeAdjust(true);
    cv->SetLineWidth(1);
    RasterPath line;
    Polyline(&line, {10.4, 2, 10.4, 18});
    ASSERT_EQ(cv->Stroke(line), kRasterOk);
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        const bool on = x == 10 && y >= 2 && y <= 17;
        ASSERT_EQ(cv.Alpha(x, y), on ? 255 : 0) << x << "," << y << " aa " << aa;
      }
    }
  }
}

TEST(RasterStroke, MiterAgainstBevelInPixels) {
  // Corner at (20, 10), width 2: the miter fills the square 20..21 x 9..10, the bevel only half of it.
  uint8_t alpha[2];
  for (int join : {0, 2}) {
    Canvas cv(32, 32, kMono8, true, true, 255, 0);
    cv->SetLineWidth(2);
    cv->SetLineJoin(join);
    RasterPath corner;
    Polyline(&corner, {10, 10, 20, 10, 20, 20});
    ASSERT_EQ(cv->Stroke(corner), kRasterOk);
    alpha[join / 2] = cv.Alpha(20, 9);
  }
  EXPECT_EQ(alpha[0], 255);
  EXPECT_LT(alpha[1], 255);
  EXPECT_GT(alpha[1], 0);
}

TEST(RasterStroke, RoundCapsAreRound) {
  Canvas round(40, 24, kMono8, true, true, 255, 0), butt(40, 24, kMono8, true, true, 255, 0);
  round->SetLineCap(1);
  for (Canvas* cv : {&round, &butt}) {
    (*cv)->SetLineWidth(8);
    RasterPath line;
    Polyline(&line, {12, 12, 28, 12});
    ASSERT_EQ((*cv)->Stroke(line), kRasterOk);
  }
  // Radius 4 around (12, 12): the cap covers pixel (9, 11) left of the line's end, only part of (9, 8)
  // and nothing of the bounding square's corner pixel (8, 8).
  EXPECT_EQ(round.Alpha(9, 11), 255);
  EXPECT_EQ(round.Alpha(8, 8), 0);
  EXPECT_GT(round.Alpha(9, 8), 0);
  EXPECT_LT(round.Alpha(9, 8), 255);
  EXPECT_EQ(butt.Alpha(9, 11), 0);
  EXPECT_EQ(round.Alpha(30, 11), 255);
  // Symmetric about the line's centre (x = 20).
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 20; ++x) EXPECT_NEAR(round.Alpha(x, y), round.Alpha(39 - x, y), 60) << x << "," << y;
  }
}

TEST(RasterStroke, HairlineRunsJoinEndToEnd) {
  Canvas cv(20, 10, kRgb8, false, true);
  RasterPath line;
    Polyline(&line, {0.5, 0.5, 10.5, 3.5});
  ASSERT_EQ(cv->Stroke(line), kRasterOk);  // width 0: a hairline, never anti-aliased
  const int runs[4][2] = {{0, 1}, {2, 4}, {5, 7}, {8, 10}};
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool on = y < 4 && x >= runs[y][0] && x <= runs[y][1];
      EXPECT_EQ(cv.At(x, y), on ? 0 : 255) << x << "," << y;
    }
  }
  EXPECT_EQ(cv->GetLastClipResult(), kClipAllInside);
  // Half outside the clip: partial, and nothing beyond it.
  Canvas clipped(20, 10, kRgb8, false, false);
  clipped->GetClip()->ClipToRect(0, 0, 20, 2);
  RasterPath steep;
    Polyline(&steep, {3.5, -5, 6.5, 9.5});
  clipped->Stroke(steep);
  EXPECT_EQ(clipped->GetLastClipResult(), kClipPartial);
  for (int x = 0; x < 20; ++x) {
    for (int y = 2; y < 10; ++y) EXPECT_EQ(clipped.At(x, y), 255);
  }
  EXPECT_LT(clipped.CountInked(), 4);
  EXPECT_GT(clipped.CountInked(), 0);
}

TEST(RasterStroke, HairlineUnderAClipKeepsItsPixelsInsideTheClip) {
  // Shallow and steep lines, to the right and to the left, each cut by clips that end or begin in the middle
  // of a run: the pixels inside the clip are those the unclipped line has there, on every row.
  const double lines[][4] = {{0.5, 0.5, 18.5, 5.5}, {18.5, 0.5, 0.5, 5.5}, {2.2, 0.3, 3.1, 9.7},
                             {15.5, 9.5, 1.5, 1.5}, {9.8, 0.2, 9.2, 9.9}};
  const int clips[][4] = {{0, 0, 20, 2}, {0, 2, 20, 4}, {0, 3, 20, 10}, {3, 1, 12, 8}};
  for (const auto& l : lines) {
    Canvas whole(20, 10, kRgb8, false, false);
    RasterPath path;
    Polyline(&path, {l[0], l[1], l[2], l[3]});
    whole->Stroke(path);
    for (const auto& c : clips) {
      Canvas cut(20, 10, kRgb8, false, false);
      cut->GetClip()->ClipToRect(c[0], c[1], c[2], c[3]);
      cut->Stroke(path);
      for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
          const bool inside = x >= c[0] && x < c[2] && y >= c[1] && y < c[3];
          EXPECT_EQ(cut.At(x, y), inside ? whole.At(x, y) : 255)
              << "line " << l[0] << "," << l[1] << " clip " << c[0] << "," << c[1] << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(RasterStroke, WidthRules) {
  // A width of 0.1 under a minimum of 1 device pixel draws what width 1 draws.
  Canvas thin(30, 30, kMono8, true, true, 255, 0), one(30, 30, kMono8, true, true, 255, 0);
  thin->minLineWidth = 1;
  thin->SetLineWidth(0.1);
  one->SetLineWidth(1);
  for (Canvas* cv : {&thin, &one}) {
    RasterPath line;
    Polyline(&line, {3, 10.5, 27, 20.25});
    (*cv)->Stroke(line);
  }
  EXPECT_EQ(thin.Bytes(), one.Bytes());
  EXPECT_GT(one.CountInked(), 24);

  // On a 1-bit page a width of 1 at a scale where s <= 2 is a hairline; at scale 2 it is an outline.
  for (double scale : {1.0, 2.0}) {
    Canvas w1(40, 40, kMono1, false, false), w0(40, 40, kMono1, false, false);
    const double m[6] = {scale, 0, 0, scale, 0, 0};
    w1->SetTransform(m);
    w0->SetTransform(m);
    w1->SetLineWidth(1);
    for (Canvas* cv : {&w1, &w0}) {
      RasterPath line;
    Polyline(&line, {2, 3, 17, 11});
      (*cv)->Stroke(line);
    }
    EXPECT_EQ(w1.Bytes() == w0.Bytes(), scale == 1.0) << scale;
  }
}

TEST(RasterStroke, EmptyAndDashedAway) {
  Canvas cv(10, 10, kMono8, false, false);
  RasterPath empty;
  cv->lastClipResult = kClipAllInside;
  EXPECT_EQ(cv->Stroke(empty), kRasterEmptyPath);
  EXPECT_EQ(cv->GetLastClipResult(), kClipAllOutside);
  const double zeros[2] = {0, 0};
  cv->SetLineDash(zeros, 2, 0);
  RasterPath line;
    Polyline(&line, {1, 1, 8, 8});
  EXPECT_EQ(cv->Stroke(line), kRasterEmptyPath);
  EXPECT_EQ(cv.CountInked(), 0);
}

// A dashed quarter circle: the dashes follow the curve, alternating ink and gaps along its length.
TEST(RasterStroke, DashedCurves) {
  Canvas cv(64, 64, kMono8, true, true, 255, 0);
  cv->SetLineWidth(2);
  const double dash[2] = {6, 6};
  cv->SetLineDash(dash, 2, 0);
  RasterPath arc;
  const double k = 0.55228475, r = 50;
  arc.MoveTo(r + 5, 5);
  arc.CurveTo(r + 5, 5 + k * r, 5 + k * r, r + 5, 5, r + 5);
  ASSERT_EQ(cv->Stroke(arc), kRasterOk);
  // Walk the arc at small steps of its angle and record ink at each point along it.
  const double kPi = 3.14159265358979323846;
  std::vector<bool> inked;
  for (int i = 0; i <= 400; ++i) {
    const double t = (kPi / 2) * i / 400.0;
    const int x = static_cast<int>(std::floor(5 + r * std::cos(t))), y = static_cast<int>(std::floor(5 + r * std::sin(t)));
    inked.push_back(cv.Alpha(x, y) > 128);
  }
  int changes = 0;
  for (size_t i = 1; i < inked.size(); ++i) changes += inked[i] != inked[i - 1];
  // Arc length 78.5 with a period of 12: six or seven dashes, so a dozen changes give or take the rounding.
  EXPECT_GE(changes, 10);
  EXPECT_LE(changes, 16);
  EXPECT_TRUE(inked.front());
}

// Hostile widths, coordinates and transforms run to completion and stay inside the bitmap.
TEST(RasterStroke, ExtremeWidthsAndCoordinates) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  for (RasterPixelFormat format : {kMono1, kBgr8}) {
    for (bool aa : {false, true}) {
      Canvas cv(32, 24, format, format != kMono1, aa);
      for (double width : {0.0, 1e-300, 1e300, -3.0, inf, nan}) {
        for (int cap : {0, 1, 2}) {
          cv->SetLineWidth(width);
          cv->SetLineCap(cap);
          cv->SetLineJoin(cap);
          cv->SetStrokeAdjust(cap == 1);
          RasterPath p;
    Polyline(&p, {1, 1, 1e300, 5, -1e300, 1e-300, nan, 3, 4, inf, 10, 10});
          EXPECT_EQ(cv->Stroke(p), kRasterOk);
          RasterPath q;
    Polyline(&q, {-3e9, 12, 3e9, 12.5, 5, -7e12});
          EXPECT_EQ(cv->Stroke(q), kRasterOk);
        }
      }
      const double m[6] = {1e200, 1e-200, -1e200, 1e200, 5, 5};
      cv->SetTransform(m);
      cv->SetLineWidth(2);
      const double dash[3] = {1e-200, 1, 1e200};
      cv->SetLineDash(dash, 3, 0.5);
      RasterPath r;
    Polyline(&r, {0, 0, 1, 1, 2, 0});
      cv->Stroke(r);
      cv->minLineWidth = 1e300;
      cv->Stroke(r);
    }
  }
}

// A round-capped, round-joined curve at a huge scale, as in a page whose stroke is wider than the paper: its
// outline holds thousands of quadrilaterals and page-sized circles, nearly all far off the bitmap. Only what
// can reach the bitmap becomes edges: curves are cut finely only near it, figures outside it are left out,
// and edges beside it become a few vertical ones (under even-odd only their parity); under nonzero the one
// figure that covers the bitmap is all that is kept.
TEST(RasterStroke, HugeStrokeCostsWhatReachesTheBitmap) {
  Canvas cv(61, 79, kRgb8, false, true);
  const double m[6] = {1e5, 0, 0, -1e5, 0, 79};
  cv->SetTransform(m);
  cv->SetLineCap(1);
  cv->SetLineJoin(1);
  cv->SetLineWidth(2);
  RasterPath curve;
  curve.MoveTo(0, 0);
  curve.CurveTo(1, 2, 3, -1, 4, 4);
  curve.CurveTo(5, 0, -3, 3, 0.0001, 0.0002);
  std::unique_ptr<RasterPath> outline =
      cv->BuildStrokeOutline(*RasterRenderer::FlattenToLines(curve, m, 1.0), 2, false);
  ASSERT_GT(outline->GetCount(), 10000);
  // Whole, each of its thousands of circles would be cut into hundreds of edges.
  const RasterEdgeBox box{0, 0, 60, 78};
  EXPECT_LE(RasterEdgeList(*outline, m, 1.0, true, &box, RasterEdgeRule::kNonzero).GetCount(), 16);
  EXPECT_LE(RasterEdgeList(*outline, m, 1.0, true, &box).GetCount(), outline->GetCount() / 16);
  EXPECT_LE(RasterEdgeList(*outline, m, 1.0, true, &box, RasterEdgeRule::kEvenOdd).GetCount(), 16);

  // The stroke covers the bitmap: every pixel black, as the whole outline draws it.
  cv->SetStrokePattern(rastertest::Solid(0, 0, 0));
  ASSERT_EQ(cv->Stroke(curve), kRasterOk);
  EXPECT_EQ(cv.CountInked(0), 0);
  EXPECT_EQ(cv->GetLastClipResult(), kClipPartial);
}

// A finely dashed line thousands of times longer than the bitmap: the pieces whose figures cannot reach the
// clip are left out before their outline is built, for each cap and join, and the pixels are those of the whole
// outline filled.
TEST(RasterStroke, DashPiecesBeyondTheClipAreLeftOutBeforeTheirOutline) {
  const double m[6] = {1, 0, 0, 1, 0, 0};
  const double dash[2] = {0.5, 0.5};
  RasterPath line;
  line.MoveTo(-20000, 14);
  line.LineTo(20000, 17);
  line.MoveTo(-30, -400);  // a second subpath, wholly above the bitmap
  line.LineTo(70, -400);
  struct Style {
    int32_t cap, join;
  };
  for (const Style style : {Style{0, 0}, Style{1, 1}, Style{2, 2}, Style{2, 0}}) {
    SCOPED_TRACE(style.cap * 10 + style.join);
    Canvas cut(40, 30, kRgb8, false, true);
    Canvas whole(40, 30, kRgb8, false, true);
    for (Canvas* cv : {&cut, &whole}) {
      (*cv)->SetTransform(m);
      (*cv)->SetLineCap(style.cap);
      (*cv)->SetLineJoin(style.join);
      (*cv)->SetLineWidth(3);
      (*cv)->SetLineDash(dash, 2, 0);
      (*cv)->SetStrokePattern(rastertest::Solid(0, 0, 0));
      (*cv)->SetFillPattern(rastertest::Solid(0, 0, 0));
    }
    const std::unique_ptr<RasterPath> dashed = cut->ApplyDash(*RasterRenderer::FlattenToLines(line, m, 1.0));
    ASSERT_GT(dashed->GetCount(), 70000);
    const std::unique_ptr<RasterPath> kept = cut->SubpathsReachingTheClip(*dashed, 3);
    ASSERT_NE(kept, nullptr);
    EXPECT_LE(kept->GetCount(), 400);  // of more than 70,000
    EXPECT_GT(kept->GetCount(), 60);

    ASSERT_EQ(cut->Stroke(line), kRasterOk);
    std::unique_ptr<RasterPath> outline = whole->BuildStrokeOutline(*dashed, 3, false);
    ASSERT_EQ(whole->FillPathWith(outline.get(), false, nullptr, 1.0), kRasterOk);
    EXPECT_GT(cut.CountInked(), 100);
    EXPECT_EQ(cut.Bytes(), whole.Bytes());
  }
}

// A dashed, round-joined stroke so far beyond the coordinate limits that its points are clamped: every
// quadrilateral collapses onto the diagonal of the limits (through the bitmap) and every circle into a
// loop that is not convex. The collapsed dashes are kept once, and loops that cover the bitmap still
// decide alone: the edges are a handful, not two per dash across every row, and the spans those of the
// whole outline.
TEST(RasterStroke, ClampedStrokeOutlineCostsWhatReachesTheBitmap) {
  const double m[6] = {16.4375, 6e-300, -1.6378e10, -8.186e9, -2.457e10, 16.1875};
  const double dash[2] = {0.5, 0.25};
  for (bool cover : {true, false}) {
    SCOPED_TRACE(cover ? "with a covering dash" : "collapsed dashes only");
    Canvas cv(48, 62, kRgb8, false, true);
    cv->SetTransform(m);
    cv->SetLineCap(0);
    cv->SetLineJoin(1);
    cv->SetLineWidth(2.049e9);
    cv->SetLineDash(dash, 2, 0);
    // A short upright stroke whose dashes stay within the limits and cover the bitmap, and a zig-zag of
    // clamped dashes.
    RasterPath path;
    if (cover) {
      path.MoveTo(1.5e9, -1);
      path.LineTo(1.5e9, 1);
    }
    path.MoveTo(0, 0);
    for (double x : {40, 10, 45}) path.LineTo(x, x * 1.5);
    std::unique_ptr<RasterPath> outline = cv->BuildStrokeOutline(path, 2.049e9, true);
    ASSERT_GT(Subpaths(*outline), 100);

    const RasterEdgeBox box{0, 0, 47, 61};
    const RasterEdgeList cut(*outline, m, 1.0, true, &box, RasterEdgeRule::kNonzero);
    EXPECT_LE(cut.GetCount(), 16);
    const RasterEdgeList whole(*outline, m, 1.0, true);
    ASSERT_GT(whole.GetCount(), Subpaths(*outline));
    RasterEdgeScanner cutScan(&cut, false, box.y0, box.y1), wholeScan(&whole, false, box.y0, box.y1);
    // The pixels of the box each list's spans take in.
    const auto row = [&box](RasterEdgeScanner& scan, int32_t y) {
      std::vector<bool> in(static_cast<size_t>(box.x1 - box.x0 + 1));
      for (int32_t x0, x1; scan.NextSpan(y, &x0, &x1);) {
        for (int32_t x = std::max(x0, box.x0); x <= std::min(x1, box.x1); ++x) in[x - box.x0] = true;
      }
      return in;
    };
    for (int32_t y = box.y0; y <= box.y1; ++y) EXPECT_EQ(row(cutScan, y), row(wholeScan, y)) << "row " << y;

    cv->SetStrokePattern(rastertest::Solid(0, 0, 0));
    ASSERT_EQ(cv->Stroke(path), kRasterOk);
    if (cover) {
      EXPECT_EQ(cv.CountInked(0), 0);
    } else {
      EXPECT_GT(cv.CountInked(0), 0);
    }
  }
}

// Strokes cut at a clip draw, inside it, the pixels of the same strokes drawn whole (on a bitmap that holds
// them, so nothing is cut), and nothing outside: windows inside a wide stroke, across its edges, beside
// it, under a clip path, with and without anti-aliasing and stroke adjustment.
TEST(RasterStroke, StrokesCutAtTheClipDrawTheSamePixels) {
  struct Stroke {
    const char* name;
    double width;
    int cap, join;
    bool dashed;
    std::vector<double> xy;  // a polyline, or with curve set, a move and Bezier curves
    bool curve;
    bool closed;
  };
  const Stroke strokes[] = {
      {"round zig-zag", 9, 1, 1, false, {30, 40, 60, 100, 90, 45, 125, 90}, false, false},
      {"wide round curve", 30, 1, 1, false, {40, 70, 40, 10, 120, 130, 120, 70, 120, 40, 80, 40, 60, 60}, true, false},
      {"miter, projecting", 12, 2, 0, false, {35, 35, 120, 50, 40, 80, 115, 105}, false, false},
      {"closed bevel square", 20, 0, 2, false, {45, 40, 115, 40, 115, 100, 45, 100}, false, true},
      {"dashed curve", 6, 1, 0, true, {30, 110, 60, 20, 100, 140, 130, 30}, true, false},
      {"steep miters", 4, 0, 0, false, {50, 115, 52, 25, 54, 115, 56, 25, 80, 70}, false, false},
  };
  const int clips[][4] = {{70, 60, 78, 66}, {0, 0, 50, 140}, {120, 0, 160, 140}, {60, 65, 100, 75},
                          {25, 25, 135, 115}, {76, 66, 80, 72}, {0, 108, 160, 140}};
  RasterPath triangle;
  rastertest::Polygon(&triangle, {0, 0, 170, 30, 30, 150});
  for (const Stroke& s : strokes) {
    RasterPath path;
    path.MoveTo(s.xy[0], s.xy[1]);
    for (size_t i = 2; i + 1 < s.xy.size(); i += s.curve ? 6 : 2) {
      if (s.curve) {
        path.CurveTo(s.xy[i], s.xy[i + 1], s.xy[i + 2], s.xy[i + 3], s.xy[i + 4], s.xy[i + 5]);
      } else {
        path.LineTo(s.xy[i], s.xy[i + 1]);
      }
    }
    if (s.closed) path.Close(false);
    for (bool aa : {true, false}) {
      for (bool adjust : {false, true}) {
        const auto setUp = [&](Canvas& cv) {
          cv->SetStrokePattern(rastertest::Solid(0, 0, 0));
          cv->SetLineWidth(s.width);
          cv->SetLineCap(s.cap);
          cv->SetLineJoin(s.join);
          cv->SetStrokeAdjust(adjust);
          const double dash[2] = {7, 5};
          if (s.dashed) cv->SetLineDash(dash, 2, 0);
        };
        for (bool clipPath : {false, true}) {
          // The whole stroke, under the clip path (whose pixels any fill under it shares).
          Canvas whole(160, 140, kRgb8, false, aa);
          setUp(whole);
          if (clipPath) {
            ASSERT_EQ(whole->ClipToPath(triangle, false), kRasterOk);
          }
          ASSERT_EQ(whole->Stroke(path), kRasterOk);
          for (const auto& c : clips) {
            Canvas cut(160, 140, kRgb8, false, aa);
            setUp(cut);
            if (clipPath) {
              ASSERT_EQ(cut->ClipToPath(triangle, false), kRasterOk);
            }
            cut->GetClip()->ClipToRect(c[0], c[1], c[2], c[3]);
            ASSERT_EQ(cut->Stroke(path), kRasterOk);
            int32_t differ = 0;
            for (int y = 0; y < 140; ++y) {
              for (int x = 0; x < 160; ++x) {
                const bool inside = x >= c[0] && x < c[2] && y >= c[1] && y < c[3];
                differ += cut.At(x, y) != (inside ? whole.At(x, y) : 255);
              }
            }
            EXPECT_EQ(differ, 0) << s.name << " clip " << c[0] << "," << c[1] << "-" << c[2] << "," << c[3]
                                 << (aa ? " anti-aliased" : "") << (adjust ? " adjusted" : "")
                                 << (clipPath ? " under a clip path" : "");
          }
        }
      }
    }
  }
}

// A stroke of 100,000 short segments (a spiral 1 unit wide with round joins, stroke-adjusted as pages are) has
// an outline of millions of points, with a circle at every join. Filled whole, the outline and its edges are
// all held at once; drawn a band of rows at a time, the heap holds a small part of that while the stroke
// draws, and the pixels are those of the whole outline filled.
TEST(RasterStroke, LongStrokeHoldsABandOfItsOutlineAtATime) {
  constexpr int32_t kSegments = 100000;
  RasterPath spiral;
  Spiral(&spiral, kSegments, 50, 200, 200, 4, 190);
  Canvas banded(400, 400, kRgb8, false, true), whole(400, 400, kRgb8, false, true);
  size_t bandedPeak = 0, wholePeak = 0;
  for (Canvas* cv : {&banded, &whole}) {
    (*cv)->SetLineWidth(1);
    (*cv)->SetLineJoin(1);
    (*cv)->SetStrokeAdjust(true);
    (*cv)->SetStrokePattern(std::make_unique<HeapWatchingBlack>(cv == &banded ? &bandedPeak : &wholePeak));
  }
  size_t before = testsupport::HeapInUse();
  ASSERT_EQ(banded->Stroke(spiral), kRasterOk);
  ASSERT_GT(bandedPeak, before);
  const size_t bandedHeld = bandedPeak - before;
  EXPECT_EQ(banded->GetLastClipResult(), kClipAllInside);

  before = testsupport::HeapInUse();
  std::unique_ptr<RasterPath> outline =
      whole->BuildStrokeOutline(*RasterRenderer::FlattenToLines(spiral, rastertest::kIdentity, 1.0), 1, false);
  ASSERT_GT(outline->GetCount(), 16 * kSegments);
  ASSERT_EQ(whole->FillPathWith(outline.get(), false, whole->GetStrokePattern(), 1.0), kRasterOk);
  ASSERT_GT(wholePeak, before);
  EXPECT_LT(bandedHeld, (wholePeak - before) / 4);
  EXPECT_GT(whole.CountInked(), 50000);
  EXPECT_EQ(banded.Bytes(), whole.Bytes());
}

// Long strokes drawn in bands draw the pixels of their whole outlines filled at once, in every cap, join and
// dash, with and without anti-aliasing and stroke adjustment, turned and scaled, under a clip rectangle with
// fractional sides or a clip path, partly off the bitmap or at a scale that puts most of it far beyond, and
// with figures as tall as the bitmap in every band. A stroke-adjusted staircase, whose hints snap it, is drawn
// whole.
TEST(RasterStroke, LongStrokesInBandsDrawTheirWholeOutlines) {
  struct Case {
    const char* name;
    int32_t cap, join;
    double width, miterLimit;
    bool dashed, closed, aa, adjust;
    int32_t clip;  // 0 none, 1 a rectangle with fractional sides, 2 a triangle clip path
    int32_t shape;  // 0 a random walk, 1 a zig-zag from top to bottom, 2 an axis-aligned staircase
    double m[6];
  };
  const Case cases[] = {
      {"round walk", 1, 1, 3, 10, false, false, true, true, 0, 0, {1, 0, 0, 1, 0, 0}},
      {"butt miter walk, clipped", 0, 0, 2.5, 4, false, false, true, false, 1, 0, {1, 0, 0, 1, 0, 0}},
      {"projecting bevel dashes", 2, 2, 2, 10, true, false, true, true, 0, 0, {1, 0, 0, 1, 0, 0}},
      {"round dashes, turned", 1, 1, 1.5, 10, true, false, true, false, 0, 0, {0.8, 0.5, -0.6, 0.9, 30, -20}},
      {"closed miter walk, no anti-aliasing", 0, 0, 4, 2, false, true, false, true, 2, 0, {1, 0, 0, 1, 0, 0}},
      {"closed round walk, clip path", 2, 1, 2, 10, false, true, true, false, 2, 0, {1.2, 0, 0, 1.1, -25, -10}},
      {"round walk at a huge scale", 1, 1, 3, 10, false, false, true, true, 0, 0, {40, 0, 0, 40, -4300, -3100}},
      {"tall zig-zag", 0, 0, 1, 10, false, false, true, true, 1, 1, {1, 0, 0, 1, 0, 0}},
      {"snapped staircase", 0, 0, 1, 10, false, false, true, true, 0, 2, {1, 0, 0, 1, 0, 0}},
      {"snapped staircase, no anti-aliasing", 2, 2, 2, 10, false, false, false, true, 1, 2, {1, 0, 0, 1, 0, 0}},
  };
  constexpr int32_t kW = 220, kH = 160, kSegments = 6000;
  RasterPath triangle;
  rastertest::Polygon(&triangle, {-5, 10, 230, 40, 60, 170});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> step(-9, 9);
    RasterPath path;
    double x = kW / 2.0, y = kH / 2.0;
    path.MoveTo(x, y);
    for (int32_t i = 1; i <= kSegments; ++i) {
      if (c.shape == 0) {
        // Turned back some way beyond the bitmap's sides.
        x = std::clamp(x + step(rng), -15.0, kW + 15.0);
        y = std::clamp(y + step(rng), -15.0, kH + 15.0);
      } else if (c.shape == 1) {
        x = 10 + (i % 400) * 0.5;
        y = (i % 2) ? kH + 5.0 : -5.0;
      } else {
        (i % 2 ? x : y) += 0.5;
        if (y > kH) y = 0;
        if (x > kW) x = 0;
      }
      path.LineTo(x, y);
    }
    if (c.closed) path.Close(false);
    Canvas banded(kW, kH, kRgb8, false, c.aa), whole(kW, kH, kRgb8, false, c.aa);
    for (Canvas* cv : {&banded, &whole}) {
      (*cv)->SetTransform(c.m);
      (*cv)->SetLineWidth(c.width);
      (*cv)->SetLineCap(c.cap);
      (*cv)->SetLineJoin(c.join);
      (*cv)->SetMiterLimit(c.miterLimit);
      (*cv)->SetStrokeAdjust(c.adjust);
      const double dash[3] = {5, 2, 1};
      if (c.dashed) (*cv)->SetLineDash(dash, 3, 1);
      if (c.clip == 1) (*cv)->GetClip()->ClipToRect(20.3, 15.6, 181.7, 140.2);
      const double identity[6] = {1, 0, 0, 1, 0, 0};
      if (c.clip == 2) {
        (*cv)->SetTransform(identity);
        ASSERT_EQ((*cv)->ClipToPath(triangle, false), kRasterOk);
        (*cv)->SetTransform(c.m);
      }
      (*cv)->SetStrokePattern(rastertest::Solid(0, 0, 0));
      (*cv)->SetFillPattern(rastertest::Solid(0, 0, 0));
    }
    banded->strokeBandFigures = 300;
    ASSERT_EQ(banded->Stroke(path), kRasterOk);
    std::unique_ptr<RasterPath> outline = whole->BuildStrokeOutline(path, c.width, true);
    ASSERT_EQ(whole->FillPathWith(outline.get(), false, nullptr, 1.0), kRasterOk);
    EXPECT_GT(whole.CountInked(), 1000);
    EXPECT_EQ(banded.Bytes(), whole.Bytes());
  }
}
